/*
 * Implements each Keyring call by running one QtKeychain job synchronously under a fixed service
 * name. The job is started, a local event loop spins until the job finishes, and then the job's
 * error is mapped onto an Answer.
 */
#include "platform/desktop/system_keyring.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QString>

namespace {

const QString kService = QStringLiteral("zarkel");

// Runs a keychain job to its end and says how it went.
Keyring::Answer RunJob(QKeychain::Job& job, const std::string& name) {
    job.setKey(QString::fromStdString(name));
    QEventLoop loop;
    // Connected before start, so a job that finishes at once still ends the loop.
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    // The job lives on the caller's stack, so it must not delete itself when it finishes.
    job.setAutoDelete(false);
    job.start();
    loop.exec();
    switch (job.error()) {
        case QKeychain::NoError:
            return Keyring::Answer::kDone;
        case QKeychain::EntryNotFound:
            return Keyring::Answer::kNotFound;
        default:
            return Keyring::Answer::kUnavailable;
    }
}

}  // namespace

Keyring::Answer SystemKeyring::Read(const std::string& name, std::string& value) {
    QKeychain::ReadPasswordJob job(kService);
    const Answer answer = RunJob(job, name);
    // `value` is left untouched unless the read succeeded.
    if (answer == Answer::kDone) value = job.textData().toStdString();
    return answer;
}

Keyring::Answer SystemKeyring::Write(const std::string& name, const std::string& value) {
    QKeychain::WritePasswordJob job(kService);
    job.setTextData(QString::fromStdString(value));
    return RunJob(job, name);
}

Keyring::Answer SystemKeyring::Remove(const std::string& name) {
    QKeychain::DeletePasswordJob job(kService);
    return RunJob(job, name);
}
