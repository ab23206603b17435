// The texts that belong to one object each (message numbers, document numbers, batches,
// references, telephones) share memory blocks inside the reader's result: each must still read,
// end and change as a text of its own, and live exactly as long as its last holder.
#include "EdifactTestUtil.h"

#include "portmessages/VelEDIFACT_IFCSUM.h"

#include <QTemporaryDir>

#include <vector>

namespace {

// The batch of consignment k of message m: some long ones (past what a block takes), one with a
// Latin-1 letter, one with a released separator.
QByteArray lote(int m, int k)
{
    if (m % 17 == 3 && k == 2) return "LARGO-" + QByteArray(300 + m, 'x') + "-" + QByteArray::number(m);
    if (m % 5 == 1 && k == 1) return "L\xD1" "-" + QByteArray::number(m);
    if (m % 7 == 2 && k == 3) return "L?+" + QByteArray::number(m) + "-" + QByteArray::number(k);
    return "LOTE-" + QByteArray::number(m) + "-" + QByteArray::number(k);
}
QString loteLeido(int m, int k)
{
    QByteArray b = lote(m, k);
    b.replace("?+", "+");
    return QString::fromLatin1(b);
}

struct Intercambio {
    QByteArray datos;
    int mensajes = 0;
};

// `mensajes` messages of four consignments, under `juego`; `roto`: the message after the last
// carries a broken trailer.
Intercambio intercambio(int mensajes, const char* juego, bool roto = false)
{
    Intercambio r;
    r.datos = QByteArray("UNB+") + juego + ":3+A+B+240510:0830+1'\r\n";
    const int total = roto ? mensajes + 1 : mensajes;
    for (int m = 1; m <= total; ++m) {
        const QByteArray id = QByteArray::number(m);
        int segmentos = 0;
        const auto seg = [&](const QByteArray& s) {
            r.datos += s + "'\r\n";
            ++segmentos;
        };
        seg("UNH+" + id + "+IFCSUM:D:96A:UN");
        seg("BGM+630+ORD-" + id + "+9");
        seg("RFF+AAJ:SID" + id);
        seg("NAD+CZ+CZ1::92++Cliente+Calle:1+Valencia++46001+ES");
        seg("CTA+IC+JG:Juan");
        seg("COM+963" + id + ":TE");
        seg("COM+964" + id + ":FX");
        for (int k = 1; k <= 4; ++k) {
            seg("CNI+" + QByteArray::number(k) + "+" + lote(m, k) + ":9");
            if (k != 4) seg("RFF+ON:REF-" + id + "-" + QByteArray::number(k));
        }
        seg("UNT+" + QByteArray::number(m == total && roto ? segmentos + 5 : segmentos + 1) + "+" + id);
    }
    r.datos += "UNZ+" + QByteArray::number(total) + "+1'\r\n";
    r.mensajes = mensajes;
    return r;
}

// Every text of one object each, with what it must read.
struct Texto {
    const QString* valor;
    QString esperado;
};
std::vector<Texto> textos(const TEDIFACT_Intercambio& ic)
{
    std::vector<Texto> r;
    for (size_t i = 0; i < ic.Mensajes.size(); ++i) {
        const auto* m = dynamic_cast<const TEDIFACT_IFCSUM*>(ic.Mensajes[i].get());
        if (!m) return {};
        const int n = int(i) + 1;
        const QString id = QString::number(n);
        r.push_back({&m->NumeroControl, id});
        r.push_back({&m->ID, QStringLiteral("ORD-") + id});
        r.push_back({&m->SIDOriginal, QStringLiteral("SID") + id});
        if (m->Consignatario.Contactos().size() != 1) return {};
        r.push_back({&m->Consignatario.Contactos()[0].Telefono, QStringLiteral("963") + id});
        r.push_back({&m->Consignatario.Contactos()[0].Fax, QStringLiteral("964") + id});
        if (m->Ordenes.size() != 4) return {};
        for (int k = 1; k <= 4; ++k) {
            const auto& o = m->Ordenes[size_t(k - 1)];
            r.push_back({&o.OrdenLote, loteLeido(n, k)});
            r.push_back({&o.ReferenciaCliente, k == 4 ? QString() : QStringLiteral("REF-%1-%2").arg(n).arg(k)});
        }
    }
    return r;
}

// Each text reads as expected and ends with the null every QString's characters end with.
void compruebaTextos(const TEDIFACT_Intercambio& ic, int mensajes, const char* caso)
{
    ASSERT_EQ(int(ic.Mensajes.size()), mensajes) << caso;
    const std::vector<Texto> t = textos(ic);
    ASSERT_EQ(t.size(), size_t(mensajes) * 13) << caso;
    for (size_t i = 0; i < t.size(); ++i) {
        ASSERT_EQ(*t[i].valor, t[i].esperado) << caso << ", text " << i;
        if (!t[i].valor->isEmpty()) {
            ASSERT_EQ(t[i].valor->utf16()[t[i].valor->size()], 0) << caso << ", text " << i;
        }
    }
}

// Reads the bytes from memory, or from a file in chunks.
void lee(TEDIFACT_Intercambio& ic, const QByteArray& datos, bool deFichero)
{
    TVelEDIFACT lector;
    lector.setEDIFACT(&ic);
    if (!deFichero) {
        lector.setMensajeDatos(datos);
        lector.ProcesaMensaje();
        return;
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ruta = dir.filePath(QStringLiteral("textos.edi"));
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(datos);
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    lector.ProcesaDispositivo(f, 4096);
}

} // namespace

TEST(EdifactTextos, EachTextReadsEndsAndChangesAsItsOwn)
{
    // Enough messages to fill many blocks, under the single-byte and the UTF-8 character sets.
    const struct {
        const char* juego;
        bool deFichero;
    } casos[] = {{"UNOC", false}, {"UNOC", true}, {"UNOY", false}};
    for (const auto& caso : casos) {
        Intercambio d = intercambio(400, caso.juego);
        if (QByteArray(caso.juego) == "UNOY") d.datos.replace("\xD1", "\xC3\x91"); // the same Ñ
        TEDIFACT_Intercambio ic;
        lee(ic, d.datos, caso.deFichero);
        const std::string nombre = std::string(caso.juego) + (caso.deFichero ? " from a file" : " from bytes");
        compruebaTextos(ic, d.mensajes, nombre.c_str());

        // Changing texts in place, growing and shortening them, leaves every other text as read.
        auto* m = dynamic_cast<TEDIFACT_IFCSUM*>(ic.Mensajes[9].get());
        ASSERT_NE(m, nullptr);
        m->Ordenes[1].OrdenLote.append(QStringLiteral("-cambiado-y-mucho-mas-largo-que-antes"));
        m->Ordenes[2].ReferenciaCliente[0] = u'Z';
        m->ID.chop(2);
        m->ID.prepend(u'#');
        m->NumeroControl.clear();
        EXPECT_EQ(m->Ordenes[1].OrdenLote, QStringLiteral("LOTE-10-2-cambiado-y-mucho-mas-largo-que-antes")) << nombre;
        EXPECT_EQ(m->Ordenes[2].ReferenciaCliente, QStringLiteral("ZEF-10-3")) << nombre;
        EXPECT_EQ(m->ID, QStringLiteral("#ORD-")) << nombre;
        m->Ordenes[1].OrdenLote = loteLeido(10, 2);
        m->Ordenes[2].ReferenciaCliente = QStringLiteral("REF-10-3");
        m->ID = QStringLiteral("ORD-10");
        m->NumeroControl = QStringLiteral("10");
        compruebaTextos(ic, d.mensajes, nombre.c_str());

        // A copy of a message shares its texts until one side changes them.
        TEDIFACT_IFCSUM copia = *m;
        copia.Ordenes[0].OrdenLote[0] = u'X';
        copia.SIDOriginal.append(u'!');
        EXPECT_EQ(m->Ordenes[0].OrdenLote, loteLeido(10, 1)) << nombre;
        EXPECT_EQ(m->SIDOriginal, QStringLiteral("SID10")) << nombre;
        compruebaTextos(ic, d.mensajes, nombre.c_str());
    }
}

TEST(EdifactTextos, ATextOutlivesEverythingElseReadAndIsThenItsOwnAlone)
{
    // Kept after the objects and the reader are gone, a text is still whole, holds the only
    // reference to its memory (so a change is made in place, not on a copy), and grows
    // over what the texts beside it left.
    const Intercambio d = intercambio(120, "UNOC");
    for (bool deFichero : {false, true})
        for (size_t indice : {size_t(0), size_t(1), size_t(7), size_t(400), size_t(863), size_t(120 * 13 - 2)}) {
            QString guardado, esperado;
            {
                TEDIFACT_Intercambio ic;
                lee(ic, d.datos, deFichero);
                const std::vector<Texto> t = textos(ic);
                ASSERT_EQ(t.size(), size_t(120) * 13);
                guardado = *t[indice].valor;
                esperado = t[indice].esperado;
            }
            const std::string caso = "text " + std::to_string(indice) + (deFichero ? " from a file" : " from bytes");
            ASSERT_FALSE(esperado.isEmpty()) << caso;
            EXPECT_EQ(guardado, esperado) << caso;
            EXPECT_TRUE(guardado.isDetached()) << caso << " still counts references nobody holds";
            guardado.append(QString(600, u'y'));
            EXPECT_EQ(guardado, esperado + QString(600, u'y')) << caso;
        }
}

TEST(EdifactTextos, AFailedReadLeavesTheTextsItReadWhole)
{
    const Intercambio d = intercambio(60, "UNOC", true);
    for (bool deFichero : {false, true}) {
        TEDIFACT_Intercambio ic;
        EXPECT_THROW(lee(ic, d.datos, deFichero), EdifactError);
        // The broken message was read too, up to its trailer.
        ASSERT_EQ(ic.Mensajes.size(), size_t(d.mensajes + 1));
        ic.Mensajes.pop_back();
        compruebaTextos(ic, d.mensajes, deFichero ? "from a file" : "from bytes");
        const QString guardado = dynamic_cast<TEDIFACT_IFCSUM&>(*ic.Mensajes[30]).Ordenes[0].OrdenLote;
        ic.Mensajes.clear();
        EXPECT_EQ(guardado, loteLeido(31, 1));
        EXPECT_TRUE(guardado.isDetached());
    }
}
