// chapter2: plays chapter 2 of the demo.
#include "chapter2/script.h"
#include "runtime/frame.h"

int main(int argc, char** argv) {
    return runtime::run_chapter(chapter2::program, argc, argv);
}
