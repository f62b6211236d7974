// Waits the seconds given as its argument and ends: a Windows program the
// tests run under any file name, as a launcher or another program found by
// its image name.
#include <cstdlib>

#include <windows.h>

int main(int argc, char *argv[])
{
    const unsigned long seconds = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 600;
    ::Sleep(seconds * 1000);
    return 0;
}
