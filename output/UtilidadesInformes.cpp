#include "output/UtilidadesInformes.h"

#include "base/Excepciones.h"
#include "db/Query.h"
#include "db/Transaction.h"

namespace {

ISelectorInformes* g_selector = nullptr;

struct Modelo {
    QString ruta;
    int copias = 0;
};

QList<Modelo> modelos(db::Connection& connection, int empresa, int tipo)
{
    db::Transaction t(connection);
    db::Query q(t, QStringLiteral("SELECT RUTA, COPIAS FROM INFORMESIMPRESION WHERE EMPRESA = :EMPRESA AND TIPO = :TIPO ORDER BY CODIGO"));
    q.bind(QStringLiteral("EMPRESA"), empresa);
    q.bind(QStringLiteral("TIPO"), tipo);
    q.execute();
    QList<Modelo> out;
    while (q.next()) {
        Modelo m;
        m.ruta = q.field(QStringLiteral("RUTA")).asString();
        m.copias = q.field(QStringLiteral("COPIAS")).isNull() ? 0 : q.field(QStringLiteral("COPIAS")).asInt();
        out.append(m);
    }
    return out;
}

} // namespace

ISelectorInformes* SelectorInformes() { return g_selector; }
void InstalaSelectorInformes(ISelectorInformes* selector) { g_selector = selector; }

int TipoInformeImpresion(int tipo)
{
    static const int tipos[] = {7, 30, 31, 32, 33, 45, 48, 49};
    if (tipo < 0 || tipo > 7) throw EVelmora(QStringLiteral("Tipo de informe desconocido."));
    return tipos[tipo];
}

QString RutaInformeImpresion(db::Connection& connection, int empresa, int tipo)
{
    const int codigoTipo = TipoInformeImpresion(tipo);
    const QList<Modelo> lista = modelos(connection, empresa, codigoTipo);
    if (lista.size() < 2) return lista.isEmpty() ? QString() : lista.front().ruta;
    ISelectorInformes::Eleccion eleccion;
    if (!g_selector || !g_selector->Lanza(connection, empresa, {codigoTipo}, eleccion) || eleccion.CodigoModelo < 0) return {};
    return eleccion.Ruta;
}

int CopiasInformeImpresion(db::Connection& connection, int empresa, int tipo)
{
    const QList<Modelo> lista = modelos(connection, empresa, TipoInformeImpresion(tipo));
    if (lista.size() >= 2) return 1;
    return lista.isEmpty() ? 0 : lista.front().copias;
}
