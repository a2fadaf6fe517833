// The cubic Hermite spline of key-frame animation, in single precision.
#pragma once

void HermiteBasis(float t, float* h1, float* h2, float* h3, float* h4);
// The value between keys p1 and p2 at t (0..1); dt0, dt1, dt2 are the spans p0-p1, p1-p2, p2-p3.
void HermiteInterpolate(float* value, float dt0, float dt1, float dt2, float p0, float p1, float p2, float p3,
                        float t);
