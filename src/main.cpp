#include "lib.hpp"

int main(int argc, char** argv) { return quorvantel::run_with_argument(argc > 1 ? argv[1] : ""); }
