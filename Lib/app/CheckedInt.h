// Sums and products of values read from files: false when the result leaves the type's range,
// so that a loader refuses the file instead of overflowing.
#pragma once

template <class T>
bool CheckedAdd(T a, T b, T* out) {
    return !__builtin_add_overflow(a, b, out);
}

template <class T>
bool CheckedMul(T a, T b, T* out) {
    return !__builtin_mul_overflow(a, b, out);
}
