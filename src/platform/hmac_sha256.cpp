/*
 * Computes HMAC-SHA-256 through Qt; both views are wrapped with fromRawData, so their bytes must
 * stay alive for the call.
 */
#include "platform/hmac_sha256.h"

#include <QByteArray>
#include <QMessageAuthenticationCode>

std::string HmacSha256(std::string_view key, std::string_view message) {
    const QByteArray digest = QMessageAuthenticationCode::hash(
        QByteArray::fromRawData(message.data(), static_cast<qsizetype>(message.size())),
        QByteArray::fromRawData(key.data(), static_cast<qsizetype>(key.size())),
        QCryptographicHash::Sha256);
    return digest.toStdString();
}
