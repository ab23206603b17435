#include <gtest/gtest.h>
TEST(Vacio2, Nada) {}
