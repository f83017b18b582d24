#pragma once
// Bit counting on words: set bits, highest and lowest set bit. Pure functions.
namespace std {

// The number of set bits among the low 32 bits (0 .. 32); bits 32 to 63 are ignored.
int distance(unsigned long value);
// The index of the highest set bit; 0 for 0 and for 1.
int leadingOne(unsigned long value);
// The index of the lowest set bit when it lies in bits 0 to 30; 31 for any
// other value but 0 (bit 31 stands for all bits from 31 up); -1 for 0.
int lowestOne(unsigned long value);

}  // namespace std
