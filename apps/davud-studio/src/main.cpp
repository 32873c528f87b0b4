// The program's entry; everything happens in davud_studio::main.

#include "davud/studio/entry.h"

int main(int argc, char** argv) { return davud_studio::main(argc, argv); }
