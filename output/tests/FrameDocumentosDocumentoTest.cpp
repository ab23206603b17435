// The documents frame pointed at a document (an invoice, a received invoice): its rows are kept in
// the frame's own transaction until the document is saved, then stored under the key the
// document was saved with, whatever order the document's key fields take.
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/RecordSet.h"
#include "output/ui/FrameDocumentos.h"
#include "testsupport/DemoEmpresa.h"
#include "testsupport/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testsupport::scalar;

namespace {

class FrameDocumentosDocumento : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::llenaDemo(db.connection());
        TAjustesEmpresa e;
        e.EmpresaCodigo = 1;
        e.EmpresaClientesEmpresa = 1;
        static_cast<TRutasDocumentos&>(e) = TRutasDocumentos::DesdeRaiz(root.path(), 1);
        e.Crea();
        session.EstableceEmpresa(e);
        empresa = e;
    }

    // A one-row record of a document keyed 1 / 2026 / "A" / 5.
    std::unique_ptr<db::RecordSet> documento()
    {
        auto r = std::make_unique<db::RecordSet>();
        r->setSelectSql(QStringLiteral("SELECT 1 AS EMPRESA, 2026 AS ANO, 'A' AS SERIE, 5 AS NUMERO FROM RDB$DATABASE"));
        r->open(db.connection());
        return r;
    }

    QString fichero(const QString& nombre)
    {
        const QString ruta = QDir(files.path()).filePath(nombre);
        QFile f(ruta);
        f.open(QIODevice::WriteOnly);
        f.write("%PDF-1.4\n%%EOF\n");
        return ruta;
    }

    QString origen(int codigo)
    {
        return scalar(db.connection(),
                      QStringLiteral("SELECT ORIGENTABLA || ':' || ORIGENID1 || '/' || ORIGENID2 || '/' || ORIGENID3 || '/' || ORIGENID4 "
                                     "FROM DOCUMENTOS WHERE CODIGO = :C"),
                      {{QStringLiteral("C"), codigo}})
            .toString();
    }

    int filas() { return scalar(db.connection(), QStringLiteral("SELECT COUNT(*) FROM DOCUMENTOS")).toInt(); }

    testsupport::TestDatabase db{testsupport::TestDatabase::Transportes};
    TContextoSesion session{db.connection(), db.connection()};
    ScriptedDialogs dialogs;
    QTemporaryDir root, files;
    TAjustesEmpresa empresa;
};

} // namespace

TEST_F(FrameDocumentosDocumento, SavedDocumentKeepsItsRowsUnderTheKeyItWasSavedWith)
{
    struct Caso {
        const char* tabla;
        QStringList campos;
        QString esperado;
    };
    // Issued invoices key their documents year, series, number; received ones year, number, series.
    const Caso casos[] = {
        {"facturas", {"EMPRESA", "ANO", "SERIE", "NUMERO"}, QStringLiteral("facturas:1/2026/B/7")},
        {"facturasajenas", {"EMPRESA", "ANO", "NUMERO", "SERIE"}, QStringLiteral("facturasajenas:1/2026/7/B")},
    };
    const auto registro = documento();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.tabla);
        TframeDocumentos frame(session);
        frame.ApuntaDocumento(empresa, &TRutasDocumentos::RutaDocumentosFacturas, QString::fromLatin1(c.tabla), *registro, c.campos);
        frame.CargarDesdeDisco({fichero(QStringLiteral("pedido.pdf"))});
        ASSERT_EQ(frame.Documentos().size(), 1);
        const int codigo = frame.Documentos()[0].Codigo;
        // Not stored until the document is: another transaction does not see the row.
        EXPECT_TRUE(origen(codigo).isEmpty());
        // Saved renumbered: series "B", number 7.
        frame.GuardaDocumento({{QStringLiteral("ANO"), QStringLiteral("2026")}, {QStringLiteral("SERIE"), QStringLiteral("B")},
                               {QStringLiteral("NUMERO"), QStringLiteral("7")}});
        EXPECT_EQ(origen(codigo), c.esperado);
        EXPECT_EQ(frame.Transaccion, nullptr);
    }
}

TEST_F(FrameDocumentosDocumento, DocumentNotSavedTakesItsRowsAway)
{
    const auto registro = documento();
    {
        TframeDocumentos frame(session);
        frame.ApuntaDocumento(empresa, &TRutasDocumentos::RutaDocumentosFacturas, QStringLiteral("facturas"), *registro,
                              {QStringLiteral("EMPRESA"), QStringLiteral("ANO"), QStringLiteral("SERIE"), QStringLiteral("NUMERO")});
        frame.CargarDesdeDisco({fichero(QStringLiteral("albaran.pdf"))});
        ASSERT_EQ(frame.Documentos().size(), 1);
        frame.SueltaDocumento();
        // Nothing left to commit once let go.
        frame.GuardaDocumento({{QStringLiteral("NUMERO"), QStringLiteral("9")}});
    }
    EXPECT_EQ(filas(), 0);
}
