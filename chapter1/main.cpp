// chapter1: plays chapter 1 of the demo.
#include "chapter1/script.h"
#include "host/start.h"

int main(int argc, char** argv) {
    return host::start_chapter(chapter1::program, argc, argv);
}
