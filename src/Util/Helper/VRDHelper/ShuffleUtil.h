#pragma once

#include <QList>
#include <QRandomGenerator>

#include <cstdlib>
#include <utility>

namespace ShuffleUtil {

// A shuffled copy (Fisher-Yates with an unbiased system random source).
template<typename T>
QList<T> shuffleArray(const QList<T> &array)
{
    QList<T> copy = array;
    for (qsizetype i = copy.size() - 1; i >= 1; --i) {
        const qsizetype j = qsizetype(QRandomGenerator::system()->bounded(quint64(i) + 1));
        std::swap(copy[i], copy[j]);
    }
    return copy;
}

// Shuffles in place, drawing random() modulo the next power of two until the value fits.
template<typename T>
void shuffle(QList<T> &array)
{
    for (qsizetype i = array.size(); i >= 2; --i) {
        qsizetype m = 2;
        while (m < i)
            m <<= 1;
        qsizetype r;
        do {
            r = qsizetype(::random() % m);
        } while (r >= i);
        std::swap(array[i - 1], array[r]);
    }
}

} // namespace ShuffleUtil
