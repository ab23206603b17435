/*
 * Change hooks on the record's columns rebuild one form of the account from the other. A change in
 * a domestic part leads to desdeCCC(), which writes the IBAN and its groups; a change in a group
 * leads to desdeGrupos(), which blanks the domestic parts and joins the groups. Both write columns
 * that carry hooks themselves, so each raises a flag that the opposite hooks test before acting.
 * Without the flags the two directions would trigger each other.
 */
#include "masterdata/SincronizaIban.h"

#include "base/CuentaBancaria.h"
#include "db/RecordSet.h"

namespace masterdata {

namespace {

// Sets a flag for the length of a block and restores it, also when a rule throws.
struct Marca {
    explicit Marca(bool& f) : flag(f), antes(f) { flag = true; }
    ~Marca() { flag = antes; }
    bool& flag;
    bool antes;
};

} // namespace

SincronizaIban::SincronizaIban(db::RecordSet& registro, CamposCuenta campos) : registro_(registro), campos_(std::move(campos))
{
    registro_.onChange(campos_.numero, [this](db::RecordSet& r) {
        if (procesandoGrupos_) return;
        const QString numero = r.asString(campos_.numero);
        if (numero.size() < 10) {
            r.setValue(campos_.numero, RellenaNumeroCuenta(numero));
            return; // the padded value comes back through this hook
        }
        desdeCCC();
    });
    for (const QString& f : {campos_.entidad, campos_.oficina, campos_.dc})
        registro_.onChange(f, [this](db::RecordSet&) {
            if (!procesandoGrupos_) desdeCCC();
        });
    for (const QString& g : campos_.grupos)
        registro_.onChange(g, [this](db::RecordSet&) {
            if (!calculandoIban_) desdeGrupos();
        });
}

void SincronizaIban::desdeCCC()
{
    Marca m(calculandoIban_);
    const QString iban = IBANDesdeCCC(registro_.asString(campos_.entidad), registro_.asString(campos_.oficina),
                                      registro_.asString(campos_.dc), registro_.asString(campos_.numero));
    registro_.setValue(campos_.iban, iban.isEmpty() ? QVariant() : QVariant(iban));
    const QStringList grupos = GruposIBAN(iban);
    // QStringList::value() gives an empty string past the end of the list, so groups that a
    // shorter IBAN does not fill are written as null and keep no old text.
    for (int i = 0; i < campos_.grupos.size(); ++i)
        registro_.setValue(campos_.grupos[i], grupos.value(i).isEmpty() ? QVariant() : QVariant(grupos.value(i)));
}

void SincronizaIban::desdeGrupos()
{
    Marca m(procesandoGrupos_);
    for (const QString& f : {campos_.entidad, campos_.oficina, campos_.dc, campos_.numero}) registro_.setValue(f, QVariant());
    QString iban;
    for (const QString& g : campos_.grupos) iban += registro_.asString(g);
    registro_.setValue(campos_.iban, iban.isEmpty() ? QVariant() : QVariant(iban));
}

void SincronizaIban::AsignaIBAN(const QString& texto)
{
    const QStringList grupos = GruposIBAN(texto);
    {
        // One join at the end instead of one per group.
        Marca m(calculandoIban_);
        for (int i = 0; i < campos_.grupos.size(); ++i)
            registro_.setValue(campos_.grupos[i], grupos.value(i).isEmpty() ? QVariant() : QVariant(grupos.value(i)));
    }
    // The group hooks were muted during the loop, so the join and the clearing of the domestic
    // parts have to be started by hand.
    desdeGrupos();
}

} // namespace masterdata
