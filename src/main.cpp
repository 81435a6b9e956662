#include "lib.hpp"

int main() { return quorvantel::run(); }
