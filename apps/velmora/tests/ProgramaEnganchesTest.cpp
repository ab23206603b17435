// The program's own assembly leaves no hook unset: InstalaPrograma (and the subsystem installers
// it calls) sets every hook of the one list (apps/velmora/Enganches.cpp), and every hook
// installer the sources declare is on that list or among those the program need not call.
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include "apps/velmora/Enganches.h"
#include "apps/velmora/Programa.h"
#include "core/Enganches.h"
#include "treasury/DModFacturasAjenas.h"
#include "treasury/PagoFacturaAjena.h"

namespace {

// "header:function" of every hook installer declared in the sources (every folder but the tests,
// fuzz targets and timing tools): Instala* taking an argument, set* taking a function type (…Fn),
// a free set* taking a std::function (or a name the header gives one), and static accessors that
// return a std::function.
QSet<QString> InstaladoresDeclarados()
{
    static const QRegularExpression instala(QStringLiteral(R"(\bvoid\s+(Instala[A-Z]\w*)\s*\(\s*([^()\s][^()]*(?:\([^()]*\)[^()]*)*)\))"));
    static const QRegularExpression set(QStringLiteral(R"(\bvoid\s+(set[A-Z]\w*)\s*\(\s*\w+Fn\b)"));
    static const QRegularExpression accesor(QStringLiteral(R"(static\s+std::function<.*>&\s+(\w+)\s*\(\s*\)\s*;)"));
    static const QRegularExpression alias(QStringLiteral(R"(\busing\s+(\w+)\s*=\s*std::function<)"));
    static const QRegularExpression comentario(QStringLiteral(R"(//[^\n]*)"));
    const QString raiz = QStringLiteral(VELMORA_SOURCE_DIR);
    QSet<QString> r;
    QDirIterator it(raiz, {QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString ruta = it.next();
        const QString relativa = ruta.mid(raiz.size() + 1);
        if (relativa.startsWith(QLatin1String("build")) || relativa.contains(QLatin1String("/tests/"))
            || relativa.startsWith(QLatin1String("bench/")) || relativa.contains(QLatin1String("/fuzz/")))
            continue;
        QFile f(ruta);
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QString texto = QString::fromUtf8(f.readAll()).remove(comentario);
        for (const QRegularExpression* e : {&instala, &set, &accesor})
            for (auto m = e->globalMatch(texto); m.hasNext();)
                r.insert(relativa + u':' + m.next().captured(1));
        // A setter at namespace scope (not a member's) taking a function.
        QStringList tipos{QStringLiteral("std::function<")};
        for (auto m = alias.globalMatch(texto); m.hasNext();)
            tipos << m.next().captured(1) + QStringLiteral("\\b");
        const QRegularExpression libre(QStringLiteral(R"((?m)^void\s+(set[A-Z]\w*)\s*\(\s*(?:const\s+)?(?:%1))").arg(tipos.join(u'|')));
        for (auto m = libre.globalMatch(texto); m.hasNext();)
            r.insert(relativa + u':' + m.next().captured(1));
    }
    return r;
}

} // namespace

TEST(ProgramaEnganches, LaAsambleaDelProgramaNoDejaNingunoSinInstalar)
{
    InstalaPrograma();
    EXPECT_EQ(EnganchesSinInstalar().join(u' ').toStdString(), "") << "hooks the program's assembly leaves unset";

    // A hook left unset is found: the received-invoice posting taken away, then put back.
    TDMFacturasAjenas::InstalaAsientoFacturaRecibida({});
    EXPECT_EQ(EnganchesSinInstalar().join(u' ').toStdString(), "TDMFacturasAjenas::InstalaAsientoFacturaRecibida");
    TDMFacturasAjenas::InstalaAsientoFacturaRecibida({{}, treasury::AsientoFacturaRecibida});
    EXPECT_EQ(EnganchesSinInstalar().join(u' ').toStdString(), "");
}

TEST(ProgramaEnganches, CadaInstaladorDeclaradoEstaEnLaLista)
{
    InstalaPrograma();
    QSet<QString> conocidos;
    for (const TEnganchePrograma& e : EnganchesPrograma()) {
        EXPECT_TRUE(QFile::exists(QStringLiteral(VELMORA_SOURCE_DIR "/") + e.cabecera)) << e.cabecera.toStdString();
        conocidos.insert(e.cabecera + u':' + e.funcion);
    }
    for (const TEngancheOpcional& e : EnganchesOpcionales()) {
        EXPECT_FALSE(e.motivo.isEmpty());
        conocidos.insert(e.cabecera + u':' + e.funcion);
    }
    const QSet<QString> declarados = InstaladoresDeclarados();
    ASSERT_GT(declarados.size(), 20) << "the scan found the sources";
    QStringList sinListar;
    for (const QString& d : declarados)
        if (!conocidos.contains(d)) sinListar << d;
    sinListar.sort();
    EXPECT_EQ(sinListar.join(u' ').toStdString(), "") << "hook installers neither in EnganchesPrograma nor in EnganchesOpcionales";
    QStringList sinDeclarar;
    for (const QString& c : conocidos)
        if (!declarados.contains(c)) sinDeclarar << c;
    sinDeclarar.sort();
    EXPECT_EQ(sinDeclarar.join(u' ').toStdString(), "") << "listed hooks the sources no longer declare";
    // Every hook an installer records is on the list.
    QSet<QString> nombres;
    for (const TEnganchePrograma& e : EnganchesPrograma()) nombres.insert(e.nombre);
    for (const QString& n : enganches::Conocidos()) EXPECT_TRUE(nombres.contains(n)) << n.toStdString();
}
