#include "geometry/geometry.h"
#include <gtest/gtest.h>
TEST(Geometry, Smoke) { Point3 R; Translate({10,10,10},{200,200,200},R); EXPECT_EQ(R.X,210); }
