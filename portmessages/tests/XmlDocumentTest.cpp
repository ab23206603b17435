/*
 * Smoke check that a minimal text parses and keeps its root name.
 */
#include <gtest/gtest.h>
#include "portmessages/XmlDocument.h"
TEST(XmlDocument, Smoke) { auto d = XmlDocument::fromText("<a/>"); EXPECT_EQ(d.root().name(), "a"); }
