// Vector and matrix helpers, row-vector convention (v' = v * M).
#include <d3dx9.h>

#include <cmath>
#include <cstring>

// Provides the matrix, vector, quaternion and colour arithmetic used by the loader and mesh code.
// Vectors are rows, so a product a * b applies a first, and translation sits in the fourth row.
// Functions with an out pointer return it, so calls can be nested. The matrix product, transpose
// and vector functions finish their result before storing it, which lets an operand also be the
// destination; several functions here depend on that.
D3DXMATRIX::D3DXMATRIX(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24,
                       float m31, float m32, float m33, float m34, float m41, float m42, float m43, float m44) {
    _11 = m11; _12 = m12; _13 = m13; _14 = m14;
    _21 = m21; _22 = m22; _23 = m23; _24 = m24;
    _31 = m31; _32 = m32; _33 = m33; _34 = m34;
    _41 = m41; _42 = m42; _43 = m43; _44 = m44;
}

D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& o) const {
    D3DXMATRIX r;
    D3DXMatrixMultiply(&r, this, &o);
    return r;
}

D3DXMATRIX& D3DXMATRIX::operator*=(const D3DXMATRIX& o) {
    // Passes this as both operand and destination, which works because the product is built in a
    // local matrix.
    D3DXMatrixMultiply(this, this, &o);
    return *this;
}

// Compares bits, not values: 0.0 and -0.0 count as different, and there is no tolerance for
// rounding.
bool D3DXMATRIX::operator==(const D3DXMATRIX& o) const { return std::memcmp(m, o.m, sizeof(m)) == 0; }

// Unpacks alpha, red, green and blue from the highest byte down: 0x80FF0000 gives a = 128 / 255,
// about 0.502, and r = 1.
D3DXCOLOR::D3DXCOLOR(D3DCOLOR c)
    : r(((c >> 16) & 255) / 255.0f), g(((c >> 8) & 255) / 255.0f), b((c & 255) / 255.0f), a((c >> 24) / 255.0f) {}

D3DXCOLOR::operator D3DCOLOR() const {
    auto ch = [](float f) -> DWORD {
        // Written as a negated test so that NaN gives 0 as well as zero and negative values.
        if (!(f > 0.0f)) return 0;
        if (f >= 1.0f) return 255;
        // Adding 0.5 rounds to the nearest step: 0.5 becomes 128.
        return static_cast<DWORD>(f * 255.0f + 0.5f);
    };
    return (ch(a) << 24) | (ch(r) << 16) | (ch(g) << 8) | ch(b);
}

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
    *out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
    // The local result keeps a and b intact until all sixteen sums are done, so out may be either
    // of them.
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] +
                        a->m[i][3] * b->m[3][j];
    *out = r;
    return out;
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m) {
    // Without the local copy, transposing in place would overwrite elements before they are read.
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = m->m[j][i];
    *out = r;
    return out;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z) {
    // Must come first, as it writes all sixteen elements and would erase the translation.
    D3DXMatrixIdentity(out);
    out->_41 = x;
    out->_42 = y;
    out->_43 = z;
    return out;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz) {
    *out = D3DXMATRIX(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1);
    return out;
}

// A positive angle turns +y towards +z: at 90 degrees the second row becomes (0, 0, 1).
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
    return out;
}

// A positive angle turns +z towards +x, which is why the minus sign is in the first row here.
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
    return out;
}

// A positive angle turns +x towards +y.
D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

// Roll about z first, then pitch about x, then yaw about y.
D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch, float roll) {
    D3DXMATRIX z, x, y;
    D3DXMatrixRotationZ(&z, roll);
    D3DXMatrixRotationX(&x, pitch);
    D3DXMatrixRotationY(&y, yaw);
    D3DXMatrixMultiply(out, &z, &x);
    // Uses out as both the left operand and the destination, as D3DXMatrixMultiply allows.
    D3DXMatrixMultiply(out, out, &y);
    return out;
}

// Builds the view axes and stores them as columns, with the eye's negated projection on each axis
// in the fourth row. With the eye at (0, 0, -5) looking at the origin and up along y, the axes are
// those of the world and the origin lands at z = 5.
D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at, const D3DXVECTOR3* up) {
    D3DXVECTOR3 z = *at - *eye, x, y;
    D3DXVec3Normalize(&z, &z);
    // If up is parallel to the view direction, this product is zero and stays zero after
    // normalising, so the x and y columns come out as zero.
    D3DXVec3Cross(&x, up, &z);
    D3DXVec3Normalize(&x, &x);
    D3DXVec3Cross(&y, &z, &x);
    *out = D3DXMATRIX(x.x, y.x, z.x, 0, x.y, y.y, z.y, 0, x.z, y.z, z.z, 0, -D3DXVec3Dot(&x, eye),
                      -D3DXVec3Dot(&y, eye), -D3DXVec3Dot(&z, eye), 1);
    return out;
}

// The angle is in radians and covers the full height. At 90 degrees and aspect 2, yScale is 1 and
// xScale 0.5. After division by w, depth is 0 at zn and 1 at zf, so the two must differ.
D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovY, float aspect, float zn, float zf) {
    const float yScale = 1.0f / std::tan(fovY / 2.0f);
    const float xScale = yScale / aspect;
    *out = D3DXMATRIX(xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, zf / (zf - zn), 1, 0, 0, -zn * zf / (zf - zn), 0);
    return out;
}

// Here w and h are the size of the view at the near plane: a point at x = w / 2, z = zn ends at 1
// after the division by w.
D3DXMATRIX* D3DXMatrixPerspectiveLH(D3DXMATRIX* out, float w, float h, float zn, float zf) {
    *out = D3DXMATRIX(2 * zn / w, 0, 0, 0, 0, 2 * zn / h, 0, 0, 0, 0, zf / (zf - zn), 1, 0, 0, zn * zf / (zn - zf), 0);
    return out;
}

float D3DXVec2Length(const D3DXVECTOR2* v) { return std::sqrt(v->x * v->x + v->y * v->y); }

// A vector of zero length gives zero instead of a division by zero.
D3DXVECTOR2* D3DXVec2Normalize(D3DXVECTOR2* out, const D3DXVECTOR2* v) {
    const float len = D3DXVec2Length(v);
    *out = len > 0 ? D3DXVECTOR2(v->x / len, v->y / len) : D3DXVECTOR2(0, 0);
    return out;
}

// Treats the input as the point (x, y, 0, 1), so the third row is unused and translation applies.
D3DXVECTOR4* D3DXVec2Transform(D3DXVECTOR4* out, const D3DXVECTOR2* v, const D3DXMATRIX* m) {
    const float x = v->x, y = v->y;
    *out = D3DXVECTOR4(x * m->_11 + y * m->_21 + m->_41, x * m->_12 + y * m->_22 + m->_42,
                       x * m->_13 + y * m->_23 + m->_43, x * m->_14 + y * m->_24 + m->_44);
    return out;
}

// Strides are in bytes, so vectors may sit inside larger records: with vStride 20, the third one
// is read at byte 40.
D3DXVECTOR4* D3DXVec2TransformArray(D3DXVECTOR4* out, UINT outStride, const D3DXVECTOR2* v, UINT vStride,
                                    const D3DXMATRIX* m, UINT n) {
    for (UINT i = 0; i < n; ++i) {
        const auto* src = reinterpret_cast<const D3DXVECTOR2*>(reinterpret_cast<const BYTE*>(v) + i * vStride);
        auto* dst = reinterpret_cast<D3DXVECTOR4*>(reinterpret_cast<BYTE*>(out) + i * outStride);
        D3DXVec2Transform(dst, src, m);
    }
    return out;
}

float D3DXVec3Length(const D3DXVECTOR3* v) { return std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z); }
float D3DXVec3Dot(const D3DXVECTOR3* a, const D3DXVECTOR3* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }

// The order of the operands sets the sign: x cross y is +z, y cross x is -z.
D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    *out = D3DXVECTOR3(a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x);
    return out;
}

D3DXVECTOR3* D3DXVec3Subtract(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    *out = *a - *b;
    return out;
}

// A zero vector stays zero; D3DXMatrixLookAtLH and D3DXComputeNormals can both pass one in.
D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v) {
    const float len = D3DXVec3Length(v);
    *out = len > 0 ? D3DXVECTOR3(v->x / len, v->y / len, v->z / len) : D3DXVECTOR3(0, 0, 0);
    return out;
}

// Takes the input as a point with w = 1 and leaves the resulting w undivided.
D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    const float x = v->x, y = v->y, z = v->z;
    *out = D3DXVECTOR4(x * m->_11 + y * m->_21 + z * m->_31 + m->_41, x * m->_12 + y * m->_22 + z * m->_32 + m->_42,
                       x * m->_13 + y * m->_23 + z * m->_33 + m->_43, x * m->_14 + y * m->_24 + z * m->_34 + m->_44);
    return out;
}

D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    D3DXVECTOR4 r;
    // Divides by w to return to three dimensions, and gives the zero vector where w is exactly 0.
    D3DXVec3Transform(&r, v, m);
    *out = r.w != 0 ? D3DXVECTOR3(r.x / r.w, r.y / r.w, r.z / r.w) : D3DXVECTOR3(0, 0, 0);
    return out;
}


D3DXQUATERNION* D3DXQuaternionIdentity(D3DXQUATERNION* out) {
    *out = D3DXQUATERNION(0, 0, 0, 1);
    return out;
}

// A quaternion of all zeros has no direction, so it becomes the identity rotation.
D3DXQUATERNION* D3DXQuaternionNormalize(D3DXQUATERNION* out, const D3DXQUATERNION* q) {
    const float n = std::sqrt(q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w);
    if (n == 0) return D3DXQuaternionIdentity(out);
    *out = D3DXQUATERNION(q->x / n, q->y / n, q->z / n, q->w / n);
    return out;
}

// Expects unit quaternions, since the dot product is used as the cosine of the angle between them.
D3DXQUATERNION* D3DXQuaternionSlerp(D3DXQUATERNION* out, const D3DXQUATERNION* q1, const D3DXQUATERNION* q2,
                                    float t) {
    float dot = q1->x * q2->x + q1->y * q2->y + q1->z * q2->z + q1->w * q2->w;
    // A quaternion and its negative are the same rotation. A negative dot means the other sign is
    // nearer, so q2 is flipped, through its weight b, to take the shorter arc.
    const float sign = dot < 0 ? -1.0f : 1.0f;
    dot *= sign;
    float a = 1 - t, b = t;
    if (dot < 0.9995f) {  // close quaternions: the linear blend is exact enough and avoids sin(0)
        // For dot = 0 and t = 0.5 the angle is 90 degrees, and both weights are sin 45 / sin 90,
        // about 0.707.
        const float theta = std::acos(dot), s = std::sin(theta);
        a = std::sin((1 - t) * theta) / s;
        b = std::sin(t * theta) / s;
    }
    b *= sign;
    const D3DXQUATERNION r(a * q1->x + b * q2->x, a * q1->y + b * q2->y, a * q1->z + b * q2->z, a * q1->w + b * q2->w);
    // Restores unit length, which the linear blend loses slightly.
    return D3DXQuaternionNormalize(out, &r);
}

// Needs a unit quaternion, as no normalising is done here. With z = w = 0.7071 and x = y = 0, the
// first row becomes (0, 1, 0), the same as a 90 degree turn by D3DXMatrixRotationZ.
D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* out, const D3DXQUATERNION* q) {
    const float x = q->x, y = q->y, z = q->z, w = q->w;
    *out = D3DXMATRIX(1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0,  //
                      2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0,  //
                      2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0,  //
                      0, 0, 0, 1);
    return out;
}

// The factor t isn't clamped, so values outside 0 to 1 extend the line beyond a or b.
D3DXVECTOR3* D3DXVec3Lerp(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b, float t) {
    *out = *a + (*b - *a) * t;
    return out;
}
