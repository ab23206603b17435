#pragma once
// The data module of a master-data catalogue: the kit's catalogue module over the catalogue's
// description, with the rules some catalogues add (the styles of the transport states rebuilt
// after each commit, the duplicate-name question of towns, the IBAN of bank accounts).
#include <memory>
#include <optional>

#include "core/DModCatalogo.h"
#include "masterdata/Catalogos.h"

namespace masterdata {

class SincronizaIban;

class ModuloCatalogo : public TDModCatalogo {
    Q_OBJECT
public:
    // `empresaClientes`: the company whose customer file the current company uses (the towns'
    // duplicate names are looked up there); 0 for the same company.
    ModuloCatalogo(Catalogo catalogo, db::Connection& conexion, int empresa, int empresaClientes = 0, QObject* parent = nullptr);
    ~ModuloCatalogo() override;

    Catalogo Tipo() const { return ficha_.catalogo; }
    const FichaCatalogo& Ficha() const { return ficha_; }
    db::Connection& Conexion() const { return *conexion_; }
    // The domestic code / IBAN sync of a bank account; null for other catalogues.
    SincronizaIban* Iban() const { return iban_.get(); }

private:
    void reglasPoblacion();
    void reglasBanco();

    FichaCatalogo ficha_;
    db::Connection* conexion_;
    int empresaClientes_;
    std::unique_ptr<SincronizaIban> iban_;
    QString nombreAlEditar_;
};

// Inserts a town with that name in a company (highest code of that company + 1, renumbered
// when another user takes it) and commits. Its code, or nothing when it could not be saved
// (after telling the user why).
std::optional<int> CrearPoblacionEnEmpresa(db::Connection& conexion, const QString& poblacion, int empresa);

} // namespace masterdata
