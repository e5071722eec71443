// chapter2: plays chapter 2 of the demo.
#include "chapter2/script.h"
#include "host/start.h"

int main(int argc, char** argv) {
    return host::start_chapter(chapter2::program, argc, argv);
}
