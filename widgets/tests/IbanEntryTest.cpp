// The IBAN's nine boxes: typed a character at a time, typed or pasted whole into any box, each
// group written to its field, and the check digits judged.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "db/RecordSet.h"
#include "widgets/FieldBinder.h"
#include "widgets/IbanEntry.h"

using widgets::IbanEntry;

namespace {

// Order matters: bind pairs these names with the boxes, and guardado() reads them back in the same
// sequence, so one index means the same group everywhere.
const QStringList kCampos = {"IBAN1", "IBAN2", "IBAN3", "IBAN4", "IBAN5", "IBAN6", "IBAN7", "IBAN8", "IBAN9"};
// The 24-character IBAN fills six boxes of four; the last three stay empty.
const QStringList kGrupos = {"ES91", "2100", "0418", "4502", "0005", "1332", "", "", ""};

// A record of the nine groups, bound to the entry.
struct Cuenta {
    // The record is declared before the binder that takes its address, so it is destroyed after
    // it.
    db::RecordSet r;
    IbanEntry entrada;
    widgets::FieldBinder campos{&r};
    Cuenta()
    {
        for (const QString& c : kCampos) r.addField({c, db::FieldType::String, 4});
        r.setCachedUpdates(true);
        r.openEmpty();
        r.append();
        entrada.bind(campos, kCampos);
        // Loaded after bind, once the row from append exists.
        campos.load();
        entrada.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&entrada));
    }
    QStringList cajas() const
    {
        QStringList t;
        for (QLineEdit* e : entrada.boxes()) t << e->text();
        return t;
    }
    // Reads the record rather than the boxes, so a group that is displayed but never written shows
    // up as a difference.
    QStringList guardado() const
    {
        QStringList t;
        for (const QString& c : kCampos) t << r.asString(c);
        return t;
    }
};

// Typed as a clerk types: each key into the box that has the focus.
void teclea(IbanEntry& e, const char* texto)
{
    // The focus is asked for again at each key: after "es91" fills the first box, the "2" has to
    // land in the second. A box must already have the focus on entry.
    for (const char* p = texto; *p; ++p) QTest::keyClicks(e.focusWidget(), QString(QLatin1Char(*p)));
}

} // namespace

TEST(IbanEntry, TecleadoCaracterACaracterPasaSoloALaCajaSiguiente)
{
    Cuenta c;
    QLineEdit* primera = c.entrada.boxes().first();
    primera->setFocus();
    teclea(c.entrada, "es9121000418450200051332");
    EXPECT_EQ(c.cajas(), kGrupos);
    EXPECT_EQ(c.entrada.iban(), QStringLiteral("ES9121000418450200051332"));
    EXPECT_TRUE(c.entrada.isValid());
    // Each box left was written to its field.
    EXPECT_EQ(c.guardado().mid(0, 5), kGrupos.mid(0, 5));
    // Backspace in an empty box goes back to the one before.
    QLineEdit* septima = c.entrada.boxes()[6];
    // Index 6 is empty because the IBAN ended at index 5, where the focus should return.
    septima->setFocus();
    QTest::keyClick(septima, Qt::Key_Backspace);
    EXPECT_EQ(c.entrada.focusWidget(), c.entrada.boxes()[5]);
}

TEST(IbanEntry, UnIbanEnteroTecleadoOPegadoEnCualquierCajaLlenaLasNueve)
{
    struct Caso {
        const char* texto;
        int caja;
        bool pegado;
    };
    // From the sixth box only 16 characters would fit, so the last case passes only if a whole
    // IBAN is spread from the first box.
    const Caso casos[] = {
        {"ES9121000418450200051332", 0, false},
        {"es91 2100 0418 4502 0005 1332", 0, true},
        {"ES91 2100 0418 4502 0005 1332", 3, true},
        {"ES91-2100-0418-4502-0005-1332", 8, true},
        {"ES9121000418450200051332", 5, false},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(std::string(k.texto) + " in box " + std::to_string(k.caja + 1));
        // A new record for each case, so groups left by the previous one cannot satisfy the
        // checks.
        Cuenta c;
        QLineEdit* caja = c.entrada.boxes()[k.caja];
        caja->setFocus();
        QSignalSpy entrado(&c.entrada, &IbanEntry::ibanEntered);
        if (k.pegado) {
            QApplication::clipboard()->setText(QString::fromLatin1(k.texto));
            QTest::keySequence(caja, QKeySequence::Paste);
        } else {
            teclea(c.entrada, k.texto);
        }
        EXPECT_EQ(c.cajas(), kGrupos);
        EXPECT_EQ(c.guardado(), kGrupos);
        // Only a paste is held to exactly one signal; typed cases leave the count open.
        if (k.pegado) EXPECT_EQ(entrado.size(), 1);
        EXPECT_TRUE(c.entrada.isValid());
    }
}

TEST(IbanEntry, UnTrozoMasLargoQueSuCajaSigueEnLasSiguientes)
{
    Cuenta c;
    c.entrada.boxes()[0]->setFocus();
    QTest::keyClicks(c.entrada.boxes()[0], "ES91");
    QLineEdit* segunda = c.entrada.boxes()[1];
    segunda->setFocus();
    // Twelve characters are no whole IBAN, so they start at the box pasted into and fill indexes 1
    // to 3.
    QApplication::clipboard()->setText(QStringLiteral("2100 0418 4502"));
    QTest::keySequence(segunda, QKeySequence::Paste);
    EXPECT_EQ(c.cajas(), (QStringList{"ES91", "2100", "0418", "4502", "", "", "", "", ""}));
    EXPECT_EQ(c.guardado().mid(0, 4), (QStringList{"ES91", "2100", "0418", "4502"}));
}

TEST(IbanEntry, UnIbanDeDigitosDeControlErroneosSeMarca)
{
    Cuenta c;
    c.entrada.boxes()[0]->setFocus();
    // With 00 in place of 91 the mod-97 remainder is 7 instead of 1. The groups are still
    // displayed, only marked.
    teclea(c.entrada, "ES0021000418450200051332");
    EXPECT_EQ(c.cajas().first(), QStringLiteral("ES00"));
    EXPECT_FALSE(c.entrada.isValid());
    EXPECT_TRUE(c.entrada.boxes().first()->toolTip().contains(QStringLiteral("no es válido")));
    // Mended, the mark goes.
    c.entrada.boxes()[0]->setFocus();
    // The box is already full, so the selection lets the first key replace its text.
    c.entrada.boxes()[0]->selectAll();
    QTest::keyClicks(c.entrada.boxes()[0], "ES91");
    EXPECT_TRUE(c.entrada.isValid());
    EXPECT_TRUE(c.entrada.boxes().first()->toolTip().isEmpty());
}

TEST(IbanEntry, UnaFuncionPropiaRecibeElIbanEntero)
{
    Cuenta c;
    QString recibido;
    c.entrada.assignWhole = [&](const QString& t) { recibido = t; };
    c.entrada.boxes()[2]->setFocus();
    QApplication::clipboard()->setText(QStringLiteral("es91 2100 0418 4502 0005 1332"));
    QTest::keySequence(c.entrada.boxes()[2], QKeySequence::Paste);
    // The function gets the text in capitals and without blanks, even when pasted into the third
    // box.
    EXPECT_EQ(recibido, QStringLiteral("ES9121000418450200051332"));
}
