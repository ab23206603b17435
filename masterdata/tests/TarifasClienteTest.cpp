#include <gtest/gtest.h>
TEST(Vacio, Nada) {}
