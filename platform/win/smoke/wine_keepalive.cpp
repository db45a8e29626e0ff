// Keeps a Wine prefix's server and services running between test programs:
// under qemu-i386 starting them from cold costs minutes per process.
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 3600;
    ::Sleep(static_cast<DWORD>(seconds) * 1000u);
    return 0;
}
