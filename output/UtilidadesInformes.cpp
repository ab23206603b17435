/*
 * Finds the print models configured for a company and settles which one to use. ModelosInforme
 * reads the candidates; ModeloImpresion returns a single one directly and leaves a choice between
 * several to the installed selector. The last two functions translate a small report index into
 * the stored kind and return the path or the number of copies.
 */
#include "output/UtilidadesInformes.h"

#include "base/Excepciones.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "core/Enganches.h"

namespace {

// Not owned: whoever installs a selector must keep it alive until it is replaced or set to null.
ISelectorInformes* g_selector = nullptr;

} // namespace

QList<ModeloInforme> ModelosInforme(db::Connection& connection, int empresa, const QList<int>& tipos, FiltroModelos filtro)
{
    QList<ModeloInforme> out;
    // An empty "IN ()" isn't valid SQL, and no row could match anyway.
    if (tipos.isEmpty()) return out;
    // The kinds are bound one by one, never spliced into the text.
    QStringList marks;
    // Two kinds give ":T0,:T1", bound below under the same numbers.
    for (int i = 0; i < tipos.size(); ++i) marks << QStringLiteral(":T%1").arg(i);
    db::Transaction t(connection);
    db::Query q(t, QStringLiteral("SELECT CODIGO, NOMBRE, RUTA, TIPO, COPIAS, IMPRIMIRAGRUPADO, PORDEFECTO, DESACTIVADO "
                                  "FROM INFORMESIMPRESION WHERE EMPRESA = :EMPRESA AND TIPO IN (%1)%2 ORDER BY %3")
                       .arg(marks.join(u','),
                            filtro.soloActivos ? QStringLiteral(" AND COALESCE(DESACTIVADO, 0) = 0") : QString(),
                            filtro.porNombre ? QStringLiteral("NOMBRE, CODIGO") : QStringLiteral("CODIGO")));
    q.bind(QStringLiteral("EMPRESA"), empresa);
    for (int i = 0; i < tipos.size(); ++i) q.bind(QStringLiteral("T%1").arg(i), tipos[i]);
    q.execute();
    // Reads the current row, taking null as 0, so the three flags count a null as false.
    auto entero = [&q](const char* campo) {
        const auto f = q.field(QString::fromLatin1(campo));
        return f.isNull() ? 0 : f.asInt();
    };
    while (q.next()) {
        ModeloInforme m;
        m.Codigo = entero("CODIGO");
        m.Nombre = q.field(QStringLiteral("NOMBRE")).asString();
        m.Ruta = q.field(QStringLiteral("RUTA")).asString();
        m.Tipo = entero("TIPO");
        m.Copias = entero("COPIAS");
        m.Agrupado = entero("IMPRIMIRAGRUPADO") == 1;
        m.PorDefecto = entero("PORDEFECTO") == 1;
        m.Desactivado = entero("DESACTIVADO") == 1;
        out.append(m);
    }
    return out;
}


ISelectorInformes* SelectorInformes() { return g_selector; }
void InstalaSelectorInformes(ISelectorInformes* selector)
{
    g_selector = selector;
    enganches::Marca(QStringLiteral("InstalaSelectorInformes"), selector != nullptr);
}

int TipoInformeImpresion(int tipo)
{
    static const int tipos[] = {7, 30, 31, 32, 33, 45, 48, 49};
    // The bounds must follow the length of the table above: index 2 gives 31, and 8 is refused.
    if (tipo < 0 || tipo > 7) throw EVelmora(QStringLiteral("Tipo de informe desconocido."));
    return tipos[tipo];
}

std::optional<ModeloInforme> ModeloImpresion(db::Connection& connection, int empresa, int codigoTipo, bool* varios)
{
    const QList<ModeloInforme> lista = ModelosInforme(connection, empresa, {codigoTipo});
    // Set before the selector runs, so a caller getting no model can tell "none configured"
    // (false) from "several, but none chosen" (true).
    if (varios) *varios = lista.size() >= 2;
    if (lista.size() < 2) return lista.isEmpty() ? std::nullopt : std::optional<ModeloInforme>(lista.front());
    ISelectorInformes::Eleccion eleccion;
    if (!g_selector || !g_selector->Lanza(connection, empresa, {codigoTipo}, eleccion) || eleccion.CodigoModelo < 0)
        return std::nullopt;
    ModeloInforme elegido;
    for (const ModeloInforme& m : lista)
        if (m.Codigo == eleccion.CodigoModelo) elegido = m;
    // What the selector returned overrides the row found in the list. If its code isn't in the
    // list, the other fields keep their defaults.
    elegido.Codigo = eleccion.CodigoModelo;
    elegido.Tipo = eleccion.TipoInforme ? eleccion.TipoInforme : codigoTipo;
    elegido.Ruta = eleccion.Ruta;
    return elegido;
}

QString RutaInformeImpresion(db::Connection& connection, int empresa, int tipo)
{
    const std::optional<ModeloInforme> m = ModeloImpresion(connection, empresa, TipoInformeImpresion(tipo));
    // Empty both when no model exists and when none was chosen.
    return m ? m->Ruta : QString();
}

int CopiasInformeImpresion(db::Connection& connection, int empresa, int tipo)
{
    const QList<ModeloInforme> lista = ModelosInforme(connection, empresa, {TipoInformeImpresion(tipo)});
    // With several models the answer is 1, without asking the selector; with none it is 0.
    if (lista.size() >= 2) return 1;
    return lista.isEmpty() ? 0 : lista.front().Copias;
}
