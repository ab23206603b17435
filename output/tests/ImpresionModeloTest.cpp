/*
 * Runs a table of print requests through ImprimeConModelo() against a test database, and checks
 * which template was printed, with how many copies, and whether the user had to choose. Two local
 * classes take the place of the output device and of the selection dialog, and are registered by
 * pointer before the first case and withdrawn after the last. Each template prints its own model
 * code, so the captured text tells which row was picked.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "db/Query.h"
#include "db/Transaction.h"
#include "output/ImpresionModelo.h"
#include "output/ReportOutput.h"
#include "testsupport/TestDatabase.h"

namespace {

class Impresora : public IReportOutput {
public:
    void Preview(const report::ReportDocument&, TVelMultiprint&) override {}
    void PrintDocument(const report::ReportDocument& d, int c, const QString&) override
    {
        for (const report::Page& p : d.pages)
            for (const report::DrawItem& it : p.items) texto += it.text;
        copias = c;
    }
    QString texto;
    int copias = 0;
};

// Answers the model question without a window: a negative elegido acts as a cancelled dialog, any
// other value as the chosen code.
class Selector : public ISelectorInformes {
public:
    int elegido = -1;
    QString ruta;
    QList<int> tiposPreguntados;
    bool Lanza(db::Connection&, int, const QList<int>& tipos, Eleccion& e) override
    {
        // Noted before the cancel check, so that a cancelled question still counts as asked.
        tiposPreguntados << tipos;
        if (elegido < 0) return false;
        e.CodigoModelo = elegido;
        e.TipoInforme = tipos.value(0);
        e.Ruta = ruta;
        return true;
    }
};

} // namespace

TEST(ImpresionModelo, TheRequestedTheDefaultOrTheChosenModelGivesTemplateAndCopies)
{
    testsupport::TestDatabase db(testsupport::TestDatabase::Transportes);
    QTemporaryDir carpeta;
    // Writes a template whose only text is "Modelo" and its code, so code 5 prints "Modelo 5". The
    // file closes when the lambda returns, before anything reads it.
    auto plantilla = [&](int codigo) {
        const QString ruta = carpeta.filePath(QStringLiteral("m%1.vlr").arg(codigo));
        QFile f(ruta);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("<report><band type=\"title\" height=\"5\"><text x=\"0\" y=\"0\" w=\"100\" h=\"5\">Modelo %1</text></band></report>")
                    .arg(codigo).toUtf8());
        return ruta;
    };
    struct Modelo { int codigo, tipo, copias, porDefecto, desactivado; };
    // Type 12 has a default, type 13 a single model with 0 copies, type 14 two models without a
    // default, and type 15 a default that is disabled.
    const Modelo modelos[] = {{1, 12, 2, 0, 0}, {2, 12, 3, 1, 0}, {3, 13, 0, 0, 0}, {4, 14, 1, 0, 0},
                              {5, 14, 4, 0, 0}, {6, 15, 1, 1, 1}, {7, 15, 2, 0, 0}};
    {
        db::Transaction t(db.connection());
        for (const Modelo& m : modelos) {
            db::Query q(t, QStringLiteral("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, COPIAS, PORDEFECTO, DESACTIVADO) "
                                          "VALUES (1, :C, 'M', :R, :T, :N, :P, :D)"));
            q.bind(QStringLiteral("C"), m.codigo);
            q.bind(QStringLiteral("R"), plantilla(m.codigo));
            q.bind(QStringLiteral("T"), m.tipo);
            q.bind(QStringLiteral("N"), m.copias);
            q.bind(QStringLiteral("P"), m.porDefecto);
            q.bind(QStringLiteral("D"), m.desactivado);
            q.execute();
        }
        t.commit();
    }
    Impresora salida;
    InstalaReportOutput(&salida);
    Selector selector;
    InstalaSelectorInformes(&selector);
    // A 0 in modelo or copias means that the request leaves it open.
    struct Caso {
        const char* nombre;
        int tipo, modelo, copias, elegido;
        bool imprime;
        int modeloImpreso, copiasImpresas;
        bool pregunta;
    };
    // Type 12 with nothing requested takes model 2 and its 3 copies, and a request for 5 copies
    // overrides that 3. The 0 copies stored for model 3 print as 1. Type 15 still asks, although 7
    // is its only enabled model.
    const Caso casos[] = {
        {"el de por defecto", 12, 0, 0, -1, true, 2, 3, false},
        {"el pedido", 12, 1, 0, -1, true, 1, 2, false},
        {"copias pedidas", 12, 0, 5, -1, true, 2, 5, false},
        {"el único, sin copias", 13, 0, 0, -1, true, 3, 1, false},
        {"elegido entre varios", 14, 0, 0, 5, true, 5, 4, true},
        {"elección cancelada", 14, 0, 0, -1, false, 0, 0, true},
        {"por defecto desactivado", 15, 0, 0, 7, true, 7, 2, true},
        {"tipo sin modelos", 99, 0, 0, -1, false, 0, 0, false},
        {"modelo de otro tipo", 12, 4, 0, -1, false, 0, 0, false},
    };
    for (const Caso& c : casos) {
        // Assigning a fresh object clears the last case's text and copies but keeps the address
        // that was registered above.
        salida = Impresora();
        selector.tiposPreguntados.clear();
        selector.elegido = c.elegido;
        selector.ruta = c.elegido > 0 ? carpeta.filePath(QStringLiteral("m%1.vlr").arg(c.elegido)) : QString();
        TVelMultiprint impresora;
        PedidoImpresion pedido;
        pedido.codigoTipo = c.tipo;
        pedido.modelo = c.modelo;
        pedido.copias = c.copias;
        pedido.destino = outDirectPrinter;
        EXPECT_EQ(ImprimeConModelo(impresora, db.connection(), 1, pedido), c.imprime) << c.nombre;
        EXPECT_EQ(salida.texto, c.imprime ? QStringLiteral("Modelo %1").arg(c.modeloImpreso) : QString()) << c.nombre;
        EXPECT_EQ(salida.copias, c.copiasImpresas) << c.nombre;
        EXPECT_EQ(!selector.tiposPreguntados.isEmpty(), c.pregunta) << c.nombre;
    }
    InstalaSelectorInformes(nullptr);
    InstalaReportOutput(nullptr);
}
