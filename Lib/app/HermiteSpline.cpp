/*
 * Blends two keys and their slopes with cubic weights; each slope is taken across the neighbouring
 * keys and scaled to the middle span. dt0 + dt1 and dt1 + dt2 must not be zero.
 */
#include "Lib/app/HermiteSpline.h"

void HermiteBasis(float t, float* h1, float* h2, float* h3, float* h4) {
    const float t2 = t * t, t3 = t2 * t;
    *h2 = 3.0f * t2 - 2.0f * t3;
    *h1 = 1.0f - *h2;
    *h3 = t3 - 2.0f * t2 + t;
    *h4 = t3 - t2;
}

void HermiteInterpolate(float* value, float dt0, float dt1, float dt2, float p0, float p1, float p2, float p3,
                        float t) {
    float h1, h2, h3, h4;
    HermiteBasis(t, &h1, &h2, &h3, &h4);
    const float m1 = (p2 - p0) * dt1 / (dt0 + dt1);
    const float m2 = (p3 - p1) * dt1 / (dt1 + dt2);
    *value = p1 * h1 + p2 * h2 + m1 * h3 + m2 * h4;
}
