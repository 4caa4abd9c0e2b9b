#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cwchar>
#include <vector>

#include "platform/net/child_process.h"

namespace {

std::wstring Wide(const std::string& text) {
    const int size = static_cast<int>(text.size());
    const int needed = ::MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
    if (needed <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), needed);
    return wide;
}

// One argument as CommandLineToArgvW and the C runtime read it back.
void AppendQuoted(std::wstring& line, const std::wstring& argument) {
    if (!line.empty()) line += L' ';
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled and the quote escaped; elsewhere literal.
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

bool SameName(const std::wstring& entry, const std::wstring& name) {
    return entry.size() > name.size() && entry[name.size()] == L'=' &&
           ::CompareStringOrdinal(entry.data(), static_cast<int>(name.size()), name.data(),
                                  static_cast<int>(name.size()), TRUE) == CSTR_EQUAL;
}

// This process's environment with the extra variables it does not set (or sets empty).
std::wstring EnvironmentBlock(const std::vector<std::string>& extraEnvironment) {
    std::vector<std::wstring> added;
    std::vector<std::wstring> names;
    for (const std::string& entry : extraEnvironment) {
        const std::size_t equals = entry.find('=');
        if (equals == std::string::npos || equals == 0) continue;
        const std::wstring name = Wide(entry.substr(0, equals));
        // The process's own block, which the child's copy is made from (not the C library's).
        wchar_t probe[2];
        if (::GetEnvironmentVariableW(name.c_str(), probe, 2) > 0) continue;
        added.push_back(Wide(entry));
        names.push_back(name);
    }
    std::wstring block;
    for (const std::wstring& entry : added) block.append(entry).push_back(L'\0');
    if (wchar_t* current = ::GetEnvironmentStringsW()) {
        for (const wchar_t* entry = current; *entry != L'\0'; entry += wcslen(entry) + 1) {
            const std::wstring text(entry);
            bool replaced = false;
            for (const std::wstring& name : names) replaced = replaced || SameName(text, name);
            if (!replaced) block.append(text).push_back(L'\0');
        }
        ::FreeEnvironmentStringsW(current);
    }
    block.push_back(L'\0');
    return block;
}

// Closes a handle when it goes out of scope unless released.
class OwnedHandle final {
  public:
    explicit OwnedHandle(HANDLE handle = nullptr) : m_handle(handle) {}
    ~OwnedHandle() { reset(); }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    HANDLE get() const { return m_handle; }
    bool valid() const { return m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE; }
    HANDLE release() {
        const HANDLE handle = m_handle;
        m_handle = nullptr;
        return handle;
    }
    void reset(HANDLE handle = nullptr) {
        if (valid()) ::CloseHandle(m_handle);
        m_handle = handle;
    }

  private:
    HANDLE m_handle;
};

}  // namespace

struct ChildProcess::Handles {
    OwnedHandle process;
    OwnedHandle job;
    OwnedHandle link;  // this process's end: overlapped, so reads can time out
    OwnedHandle readDone;
};

ChildProcess::ChildProcess(int pid, std::unique_ptr<Handles> handles)
    : m_pid(pid), m_handles(std::move(handles)) {}

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::string& program,
                                                  const std::vector<std::string>& arguments,
                                                  const std::vector<std::string>& extraEnvironment,
                                                  const std::string& linkOption) {
    static std::atomic<unsigned> counter{0};
    auto handles = std::make_unique<Handles>();
    // A duplex pipe of a name no one else can guess in time, one instance, local only.
    const std::wstring name =
        L"\\\\.\\pipe\\zarkel-link-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
        std::to_wstring(counter++) + L"-" + std::to_wstring(::GetTickCount64());
    handles->link.reset(::CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 4096, 4096,
        0, nullptr));
    if (!handles->link.valid()) return nullptr;
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    OwnedHandle childEnd(::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, &inherited,
                                       OPEN_EXISTING, 0, nullptr));
    if (!childEnd.valid()) return nullptr;
    handles->readDone.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!handles->readDone.valid()) return nullptr;

    // Ends the child when the last handle to it closes: this object's, or this process's end.
    handles->job.reset(::CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!handles->job.valid() ||
        !::SetInformationJobObject(handles->job.get(), JobObjectExtendedLimitInformation, &limits,
                                   sizeof limits)) {
        return nullptr;
    }

    std::wstring line;
    AppendQuoted(line, Wide(program));
    for (const std::string& argument : arguments) AppendQuoted(line, Wide(argument));
    if (!linkOption.empty()) {
        AppendQuoted(line, Wide(linkOption));
        AppendQuoted(line, std::to_wstring(reinterpret_cast<std::uintptr_t>(childEnd.get())));
    }
    std::wstring environment = EnvironmentBlock(extraEnvironment);

    // The child shares this process's standard streams, as on Linux: a service's complaints
    // reach the file or pipe the program's own go to. Inheritable copies, since only the
    // handles listed below are inherited.
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    std::vector<HANDLE> inheritedHandles = {childEnd.get()};
    OwnedHandle streams[3];
    HANDLE* targets[3] = {&startup.StartupInfo.hStdInput, &startup.StartupInfo.hStdOutput,
                          &startup.StartupInfo.hStdError};
    const DWORD streamIds[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int i = 0; i < 3; ++i) {
        const HANDLE own = ::GetStdHandle(streamIds[i]);
        HANDLE copy = nullptr;
        if (own == nullptr || own == INVALID_HANDLE_VALUE ||
            !::DuplicateHandle(::GetCurrentProcess(), own, ::GetCurrentProcess(), &copy, 0, TRUE,
                               DUPLICATE_SAME_ACCESS)) {
            continue;
        }
        streams[i].reset(copy);
        *targets[i] = copy;
        inheritedHandles.push_back(copy);
    }

    // Only these are inherited, not whatever other handles happen to be inheritable.
    SIZE_T listSize = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    std::vector<char> listBytes(listSize);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBytes.data());
    if (!::InitializeProcThreadAttributeList(list, 1, 0, &listSize)) return nullptr;
    const bool listed = ::UpdateProcThreadAttribute(
        list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inheritedHandles.data(),
        inheritedHandles.size() * sizeof(HANDLE), nullptr, nullptr);
    startup.lpAttributeList = list;
    // A group of its own, so Ctrl-C at a console stops the program, not its service; a
    // window program has no console to give, and the service needs none.
    DWORD flags = CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED |
                  CREATE_NEW_PROCESS_GROUP;
    if (::GetConsoleWindow() == nullptr) flags |= CREATE_NO_WINDOW;
    PROCESS_INFORMATION started{};
    const bool created =
        listed && ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags,
                                   environment.data(), nullptr, &startup.StartupInfo, &started);
    ::DeleteProcThreadAttributeList(list);
    if (!created) return nullptr;
    handles->process.reset(started.hProcess);
    OwnedHandle thread(started.hThread);
    if (!::AssignProcessToJobObject(handles->job.get(), started.hProcess)) {
        ::TerminateProcess(started.hProcess, 1);
        return nullptr;
    }
    ::ResumeThread(thread.get());
    return std::unique_ptr<ChildProcess>(
        new ChildProcess(static_cast<int>(started.dwProcessId), std::move(handles)));
}

ChildProcess::~ChildProcess() {
    // As on Linux: no graceful stop; the job's close would end it too.
    ::TerminateProcess(m_handles->process.get(), 1);
    ::WaitForSingleObject(m_handles->process.get(), INFINITE);
}

long ChildProcess::ReadSome(char* buffer, std::size_t size, std::chrono::milliseconds timeout) {
    OVERLAPPED request{};
    request.hEvent = m_handles->readDone.get();
    ::ResetEvent(request.hEvent);
    DWORD got = 0;
    if (::ReadFile(m_handles->link.get(), buffer, static_cast<DWORD>(size), &got, &request)) {
        return got;
    }
    if (::GetLastError() != ERROR_IO_PENDING) return 0;
    const DWORD waited = ::WaitForSingleObject(
        request.hEvent, static_cast<DWORD>(std::max<long long>(timeout.count(), 0)));
    if (waited != WAIT_OBJECT_0) ::CancelIoEx(m_handles->link.get(), &request);
    // After a cancel the read may still have finished with bytes: they count.
    if (::GetOverlappedResult(m_handles->link.get(), &request, &got, TRUE)) return got;
    return ::GetLastError() == ERROR_OPERATION_ABORTED ? -1 : 0;
}

bool ChildProcess::Responds(std::chrono::milliseconds timeout) {
    if (!Running()) return false;
    // An answer to an earlier check that came late proves nothing about now.
    m_pending.clear();
    char buffer[kLineCap];
    DWORD waiting = 0;
    while (::PeekNamedPipe(m_handles->link.get(), nullptr, 0, nullptr, &waiting, nullptr) &&
           waiting > 0) {
        if (ReadSome(buffer, sizeof buffer, std::chrono::milliseconds(0)) <= 0) return false;
    }
    const char check = '?';
    OVERLAPPED request{};
    request.hEvent = m_handles->readDone.get();
    ::ResetEvent(request.hEvent);
    DWORD written = 0;
    if (!::WriteFile(m_handles->link.get(), &check, 1, &written, &request) &&
        ::GetLastError() != ERROR_IO_PENDING) {
        return false;
    }
    if (!::GetOverlappedResult(m_handles->link.get(), &request, &written, TRUE) || written != 1) {
        return false;
    }
    return ReadSome(buffer, sizeof buffer, timeout) > 0;
}

bool ChildProcess::Running() {
    if (m_linkClosed) return false;
    // The child holds its end of the link for as long as it lives: a broken pipe tells.
    DWORD waiting = 0;
    m_linkClosed =
        !::PeekNamedPipe(m_handles->link.get(), nullptr, 0, nullptr, &waiting, nullptr) ||
        ::WaitForSingleObject(m_handles->process.get(), 0) == WAIT_OBJECT_0;
    return !m_linkClosed;
}
