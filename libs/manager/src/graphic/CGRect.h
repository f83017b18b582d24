#pragma once
// The floating-point rectangle of the display geometry (origin and size as
// doubles), laid out like the CoreGraphics type of the same name so that
// display code keeps one spelling on every platform.

struct CGPoint {
  double x = 0;
  double y = 0;
};

struct CGSize {
  double width = 0;
  double height = 0;
};

struct CGRect {
  CGPoint origin;
  CGSize size;
};
