// A skin library for the Windows skin loader test: it leaves the skin it was given in the
// process's environment, where the test reads it.
#include <windows.h>

#include <string>

extern "C" __declspec(dllexport) int SkinH_AttachRes(const unsigned char* skin, int size,
                                                     const char*, int, int, int) {
    const std::string text(reinterpret_cast<const char*>(skin), static_cast<std::size_t>(size));
    ::SetEnvironmentVariableA("ZARKEL_SKIN_SEEN", text.c_str());
    return 0;
}
