#include "RangeLabels.h"

namespace RangeLabels {

QString LeftText(int32_t sampleNumber)
{
    // Below one span the count wraps back to LastSampleNumber, not to the
    // modulus: the left label never reads LastSampleNumber itself.
    const int32_t left = sampleNumber < Span ? sampleNumber - Span + LastSampleNumber : sampleNumber - Span;
    return QString::number(left);
}

QString RightText(int32_t sampleNumber)
{
    return QString::number(sampleNumber);
}

}
