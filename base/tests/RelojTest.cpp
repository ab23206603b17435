/*
 * Checks the program clock while it is fixed at a chosen moment and after it is let go. Building a
 * reloj::Fijo sets the clock and leaving its block gives back the earlier state, so the inner
 * braces in both tests decide which time is in force.
 */
#include <gtest/gtest.h>

#include <QThread>

#include "base/Reloj.h"

TEST(Reloj, FijadoLeeElDiaDadoYSigueCorriendo)
{
    {
        reloj::Fijo f(QDateTime(QDate(2028, 2, 29), QTime(23, 59, 59)));
        EXPECT_TRUE(reloj::fijado());
        EXPECT_EQ(reloj::hoy(), QDate(2028, 2, 29));
        const qint64 a = reloj::ahoraMs();
        // The pause is longer than the one second left before midnight, so the date must roll over
        // from the leap day.
        QThread::msleep(1100);
        EXPECT_GE(reloj::ahoraMs() - a, 1000);
        EXPECT_EQ(reloj::hoy(), QDate(2028, 3, 1));
        EXPECT_EQ(reloj::ahoraUtc().toMSecsSinceEpoch() / 1000, reloj::ahora().toMSecsSinceEpoch() / 1000);
    }
    EXPECT_FALSE(reloj::fijado());
    EXPECT_LE(std::abs(reloj::ahoraMs() - QDateTime::currentMSecsSinceEpoch()), 1000);
}

TEST(Reloj, LosFijadosAnidadosVuelvenAlAnterior)
{
    reloj::Fijo a(QDate(2026, 12, 31));
    {
        reloj::Fijo b(QDate(2027, 1, 1), QTime(0, 1));
        EXPECT_EQ(reloj::hoy(), QDate(2027, 1, 1));
    }
    EXPECT_EQ(reloj::hoy(), QDate(2026, 12, 31));
    // Releases the clock while the outer Fijo is still alive, so the real date must show before
    // its destructor runs.
    reloj::suelta();
    EXPECT_EQ(reloj::hoy(), QDate::currentDate());
}
