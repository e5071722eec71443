// chapter3: plays chapter 3 of the demo.
#include "chapter3/script.h"
#include "runtime/frame.h"

int main(int argc, char** argv) {
    return runtime::run_chapter(chapter3::program, argc, argv);
}
