#pragma once
// The company settings module: one EMPRESAS row being edited, the lists its lookups need, the
// audit-log table list, and the rules between settings. Changes stay in memory until Guardar,
// which writes the row, the audit-log flags and the agenda permissions in one transaction.
#include <QObject>
#include <QSet>
#include <QString>
#include <memory>

#include "db/Connection.h"
#include "db/RecordSet.h"

class TContextoSesion;

class TDMEmpresa : public QObject {
    Q_OBJECT
public:
    // On the program's session.
    explicit TDMEmpresa(QObject* parent = nullptr);
    explicit TDMEmpresa(TContextoSesion& sesion, QObject* parent = nullptr);
    ~TDMEmpresa() override;

    // The edited company row (every EMPRESAS column, plus ViajePorcentajeRestante).
    db::RecordSet& Empresa() { return empresa_; }
    // The audit-log tables (CODIGO, TABLA, ACTIVADA), saved with the company.
    db::RecordSet& LogTablas() { return logTablas_; }

    // Lookup lists, opened by ModificarEmpresa / NuevaEmpresa for the edited company.
    db::RecordSet& Transportistas() { return transportistas_; }   // CODIGO, NIF, NOMBRE
    db::RecordSet& TranspEstado() { return estados_; }            // CODIGO, NOMBRE
    db::RecordSet& Permisos() { return permisos_; }               // PERMISSION
    db::RecordSet& PermisosAgenda() { return permisosAgenda_; }   // PERMISSION of kind 100
    db::RecordSet& TiposConcepto() { return conceptos_; }         // CODIGO, CONCEPTO
    db::RecordSet& Origenes() { return origenes_; }               // ORIGEN
    db::RecordSet& TiposIncremento() { return incrementos_; }     // CODIGO, NOMBRE
    db::RecordSet& Empresas() { return empresas_; }               // CODIGO, RAZONSOCIAL
    db::RecordSet& FormasPago() { return formasPago_; }           // CODIGO, NOMBRE
    db::RecordSet& Bancos() { return bancos_; }                   // CODIGO, ENTIDAD
    db::RecordSet& TiposImpuesto() { return impuestos_; }         // CODIGO, NOMBRE

    // The highest company code (0 without companies).
    int MaximoCodigo();

    // A new company row with the next code; the lists are opened for it.
    void NuevaEmpresa();
    // The row of that company in edit mode. Throws EVelmora when it does not exist.
    void ModificarEmpresa(int codigo);
    int Codigo() const;
    db::Connection& Conexion() const { return *conexion_; }
    bool EsNueva() const { return nueva_; }

    // Posts the row and writes it, the audit-log flags and the changed agenda permissions in one
    // transaction. Throws db::Error / db::Refused; on failure nothing is written and the row stays
    // in edit mode with the user's values.
    void Guardar();
    // Drops every change not saved.
    void Cancelar();

    // Whether a rule keeps the field at its value (an "inform" box while its "block" is ticked).
    bool SoloLectura(const QString& campo) const { return soloLectura_.contains(campo.toUpper()); }

    // Password columns are stored enciphered; the clear text is never kept in the row.
    static bool EsClave(const QString& campo);
    // The name each password column is enciphered under (the mail accounts share the mail one).
    static QString NombreClave(const QString& campo);
    // Stores a typed password enciphered (empty: leaves the stored one).
    void EstableceClave(const QString& campo, const QString& clara);
    // The clear text of a stored password ("" when none). Throws std::runtime_error when it
    // cannot be deciphered.
    QString Clave(const QString& campo) const;

    // Creates the audit-log database at LOGBDPATH on the server of `servidor` (its user and
    // password), with its tables, and closes it. Throws db::Error / EVelmora.
    void CreaBaseDatosRegistro(const db::ConnectionParams& servidor);
    static QString ScriptBaseDatosRegistro();

    // Carriers and suppliers share the accounting's account 400: a supplier's sub-account is its
    // code plus the prefix CONTAPRIMERASUBCTA400PROV. Empty when the company's carriers and
    // suppliers fall in ranges of their own with `prefijo`; else why not (in Spanish), naming
    // both ranges and the least prefix that separates them.
    static QString SolapeSubcuentas(db::Connection& conexion, int empresa, const QVariant& prefijo);
    // The supplier prefix a new company gets: its suppliers after the first 100000 carriers.
    static inline const QString kPrefijoProveedores = QStringLiteral("100000");

    // Task types whose permission follows each agenda-sharing setting.
    static QString TiposTareaAgenda(const QString& campo);

signals:
    void OnCambiaEmailTipoEnvio();
    void OnCambiaEmailTraficoUsarGeneral();
    void OnCambiaEmailFacturacionUsarGeneral();
    void OnCambiaViajeComisionModo();
    void SoloLecturaCambiada(const QString& campo, bool soloLectura);
    void Guardado(int codigo);

private:
    void defineEmpresa();
    void abreListas(int codigo);
    void aplicaBloqueos();
    void protegeClavesAntiguas();
    void escribe();
    void bloquea(const QString& informar, const QString& bloquear);

    TContextoSesion* sesion_;
    db::Connection* conexion_;
    db::RecordSet empresa_;
    db::RecordSet logTablas_;
    db::RecordSet transportistas_, estados_, permisos_, permisosAgenda_, conceptos_, origenes_, incrementos_,
        empresas_, formasPago_, bancos_, impuestos_;
    QSet<QString> soloLectura_;
    QSet<QString> agendaCambiada_;
    bool nueva_ = false;
};
