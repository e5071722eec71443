// chapter3: plays chapter 3 of the demo.
#include "chapter3/script.h"
#include "host/start.h"

int main(int argc, char** argv) {
    return host::start_chapter(chapter3::program, argc, argv);
}
