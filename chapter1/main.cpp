// chapter1: plays chapter 1 of the demo.
#include "chapter1/script.h"
#include "runtime/frame.h"

int main(int argc, char** argv) {
    return runtime::run_chapter(chapter1::program, argc, argv);
}
