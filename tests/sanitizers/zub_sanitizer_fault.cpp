// A program with the one fault its argument names, built with the sanitizer build's options, so
// that the sanitizer figure is checked against real reports.
#include <climits>
#include <cstring>

int *volatile kept; // volatile: the compiler keeps every access, and sees no fault to warn about

int main(int argc, char **argv)
{
    const char *fault = argc > 1 ? argv[1] : "";
    if (std::strcmp(fault, "use-after-free") == 0) {
        kept = new int[4];
        delete[] kept;
        return kept[argc];
    }
    if (std::strcmp(fault, "leak") == 0) {
        kept = new int[4];
        kept = nullptr;
        return 0;
    }
    if (std::strcmp(fault, "overflow") == 0) {
        volatile int large = INT_MAX;
        return large + argc;
    }
    return 0;
}
