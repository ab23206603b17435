#pragma once
// The main data module: the database session shared by every data module of the program, the
// session context, the shared read-only lookups of the current company, the database events that
// keep the customer and carrier lookups fresh, the counterpart warnings, the customer risk and
// the due dates.
#include <QDate>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QVariant>
#include <array>
#include <memory>
#include <optional>

#include "base/Currency.h"
#include "core/Configuracion.h"
#include "core/ContextoSesion.h"
#include "db/Connection.h"
#include "db/RecordSet.h"

namespace db {
class Events;
class Transaction;
}

// The shared lookups.
enum class TConsulta {
    Empresa,                // IBOQryEmpresa: the current company's row and its calculated fields
    EmpresasTodas,          // IBOQryEmpresasTodas
    Clientes,               // IBOQryClientes: customers of EmpresaClientesEmpresa visible to the user
    Conductores,            // IBOQryConductores
    Transportistas,         // IBOQryTransportistas
    Delegaciones,           // ibqryDelegaciones
    TiposContenedor,        // ibqryTiposContenedor
    Poblaciones,            // ibqryPoblaciones
    Paises,                 // ibqryPaises
    MediosPago,             // ibqryMediosPago
    Proveedores,            // IBOQryProveedores
    Acreedores,             // IBOQryAcreedores
    ArticulosProvAcre,      // ibqryArticulosProvAcre
    CliAcreProvTrans,       // ibqryCliAcreProvTrans
    Exportadores,           // IBOQryExportadores
    Intermediarios,         // IBOQryIntermediarios
    Navieras,               // IBOQryNavieras
    CuentasBancos,          // IBOQryCuentasBancos
    ClientesGrupos,         // ibqryClientesGrupos
    FormasDePago,           // IBOQryFormasDePago
    Vehiculos,              // ibqryVehiculos
    VehiculosPropios,       // ibqryVehiculosPropios
    DietasTipos,            // IBOQryDietasTipos
    Almacenes,              // ibqryAlmacenes
    TiposHomologacion,      // IBQryTiposHomologacion
    TiposReparacion,        // ibqryTiposReparacion
    TipoVehiculo,           // ibqryTipoVehiculo
    TranspEstado,           // ibqryTranspEstado
    Rutas,                  // ibqryRuta
    Provincias,             // ibqryProvincias
    Usuarios,               // ibqryUsuarios
    TipoGasto,              // ibqryTipoGasto
    TipoConcepto,           // ibqryTipoConcepto
    TiposImpuesto,          // ibqryTiposImpuesto
    TipoIncrementoEspecial, // ibqryTipoIncrementoEspecial
    TipoDocumento,          // ibqryTipoDocumento
    TipoIncidencia,         // ibqryTipoIncidencia
    Cuantas_
};
constexpr int kNumConsultas = static_cast<int>(TConsulta::Cuantas_);

class TDMPrincipal : public QObject {
    Q_OBJECT
public:
    explicit TDMPrincipal(QObject* parent = nullptr);
    ~TDMPrincipal() override;

    // ---- session ----
    // Reads the database settings and connects; failures are shown (and logged) and leave it
    // closed.
    bool Conecta();
    // Connects both connections with settings already read; the password is forgotten once
    // attached. A failure of the second connection is shown and does not stop the first. The
    // security modes are read from the configuration store when one is open.
    bool Conecta(TConfiguracionBD cfg);
    // Unregisters the events, closes the lookups and both connections.
    void Desconecta();

    // The settings of the session, without the password.
    TConfiguracionBD Configuracion;
    db::Connection IBCTransportes;
    // The second connection to the same database (backup, restore, spreadsheet import and the
    // data sets that ask for it).
    db::Connection fibdbGeneral;

    TContextoSesion& Contexto() { return *contexto_; }
    const TContextoSesion& Contexto() const { return *contexto_; }

    // Loads the company's settings into the context, makes it current and reopens every lookup.
    // Throws EVelmora when the company does not exist.
    void AbreEmpresa(int codigo);
    // The lowest company code of the database (0 when there is none): the company a session
    // opens when nobody chooses one.
    int PrimeraEmpresa();

    // ---- lookups ----
    // The lookup (closed until RefrescaTodo or its own refresh opens it).
    db::RecordSet& Consulta(TConsulta c);
    // The row of the lookup whose CODIGO is codigo, or -1; the current row does not move.
    int FilaConsulta(TConsulta c, const QVariant& codigo);
    // Reopens every lookup; PrimeraApertura also opens the customer and carrier lookups.
    void RefrescaTodo(bool PrimeraApertura);
    // Reopens the open lookups that read that table (after a commit that changed it).
    void RefrescaTabla(const QString& tabla);
    void Refresca(TConsulta c);

    void RefrescaClientes(bool PrimeraApertura);
    void RefrescaTransportistas(bool PrimeraApertura);
    void RefrescaConductores() { Refresca(TConsulta::Conductores); }
    void RefrescaDelegaciones() { Refresca(TConsulta::Delegaciones); }
    void RefrescaTiposDocumento() { Refresca(TConsulta::TipoDocumento); }
    void RefrescaTipoContenedores() { Refresca(TConsulta::TiposContenedor); }
    void RefrescaPaises() { Refresca(TConsulta::Paises); }
    void RefrescaMediosPago() { Refresca(TConsulta::MediosPago); }
    void RefrescaMedioPago() { Refresca(TConsulta::MediosPago); }
    void RefrescaPoblaciones() { Refresca(TConsulta::Poblaciones); }
    void RefrescaProveedores();
    void RefrescaAcreedores();
    void RefrescaEmpresa() { Refresca(TConsulta::Empresa); }
    void RefrescaEmpresas() { Refresca(TConsulta::EmpresasTodas); }
    void RefrescaExportadores() { Refresca(TConsulta::Exportadores); }
    void RefrescaIntermediarios() { Refresca(TConsulta::Intermediarios); }
    void RefrescaNavieras() { Refresca(TConsulta::Navieras); }
    void RefrescaCuentasBancos() { Refresca(TConsulta::CuentasBancos); }
    void RefrescaClientesGrupos() { Refresca(TConsulta::ClientesGrupos); }
    void RefrescaFormasDePago() { Refresca(TConsulta::FormasDePago); }
    void RefrescaVehiculos() { Refresca(TConsulta::Vehiculos); }
    void RefrescaVehiculosPropios() { Refresca(TConsulta::VehiculosPropios); }
    void RefrescaTipoDietas() { Refresca(TConsulta::DietasTipos); }
    void RefrescaAlmacenes() { Refresca(TConsulta::Almacenes); }
    void RefrescaTipoHomologacion() { Refresca(TConsulta::TiposHomologacion); }
    void RefrescaTipoReparacion() { Refresca(TConsulta::TiposReparacion); }
    void RefrescaTipoVehiculo() { Refresca(TConsulta::TipoVehiculo); }
    void RefrescaTranspEstado() { Refresca(TConsulta::TranspEstado); }
    void RefrescaRutas() { Refresca(TConsulta::Rutas); }
    void RefrescaProvincias() { Refresca(TConsulta::Provincias); }
    void RefrescaUsuarios() { Refresca(TConsulta::Usuarios); }
    void RefrescaTipoGasto() { Refresca(TConsulta::TipoGasto); }
    void RefrescaTipoConcepto() { Refresca(TConsulta::TipoConcepto); }
    void RefrescaTipoImpuesto() { Refresca(TConsulta::TiposImpuesto); }
    void RefrescaTipoIncrementoEspecial() { Refresca(TConsulta::TipoIncrementoEspecial); }
    void RefrescaTipoIncidencia() { Refresca(TConsulta::TipoIncidencia); }

    // ---- vehicles ----
    // Kilometros of that vehicle of the current company (0 when it does not exist).
    int VehiculoKm(int vehiculo);
    // Stores and commits the odometer when both values are non-zero and the vehicle exists.
    void FijaVehiculoKm(int vehiculo, int kilometros);

    // ---- database context ----
    // Sets USER_TRANSACTION.NombreVariable to Valor (NULL when Valor is null) within the
    // transaction; the value is bound, never spliced.
    void SetContextUserTransaction(db::Transaction& transaccion, const QString& NombreVariable, const QVariant& Valor);
    // NOMBREUSUARIO, LOGBD and LOGMODE in USER_SESSION, for the logging triggers.
    void SetDBContext();

    // ---- events ----
    // Registers "CambioCliente" and "CambioTransportista" when Opciones/EventosFirebird is "1".
    void RegistraEventos();
    void RegistraEventos(bool activados);
    bool EventosRegistrados() const { return eventos_ != nullptr; }

    // ---- counterpart warnings, risk and due dates ----
    bool RiesgoInformar(int Cliente);
    bool RiesgoCliente(int Cliente, Currency& RiesgoConcedido, Currency& RiesgoVivo, QDate& Caducidad);
    bool AvisoClienteTransporte(int Cliente, bool& Autorizado);
    bool AvisoClienteFactura(int Cliente, bool& Autorizado, bool ComprobarRiesgo);
    bool AvisoTransportistaTransporte(int Transportista);
    // A supervisor's login for a customer beyond its risk: whether the user who logged in holds
    // the company's risk permission; nothing when no login. The logged-in user comes back.
    std::optional<bool> AutorizaRiesgo();
    bool AvisoTransportistaFactura(int Transportista);
    // Days below 1 count as not given.
    QDate CalculaVencimiento(int FormaPago, std::optional<int> DiaPago1, std::optional<int> DiaPago2,
                             std::optional<int> DiaPago3, std::optional<int> DiaPagoMaximo, const QDate& Fecha);
    QDate CalculaVencimientoEmitida(int Cliente, int FormaPago, const QDate& Fecha, const QDate& FechaDoc);
    QDate CalculaVencimientoEmitida(int Cliente, int FormaPago, const QDate& Fecha);
    QDate CalculaVencimientoRecibida(const QString& TipoProveedor, int AcreProvTrans, int FormaPago, const QDate& Fecha);
    // Null when FechaServicio is null; else 60 days later.
    static QDate CalculaFechaLimitePago(int FormaPago, const QDate& FechaServicio);
    // 0 information, 1 warning, 2 error; any other level shows nothing.
    static void MensajeSegunTipo(int nivel, const QString& texto, bool inmediato);

signals:
    // After the customers lookup was reloaded on a database event: the customers list window
    // refreshes its grid keeping the focused record.
    void CambioClientes();
    void CambioTransportistas();
    // After either event: the open invoice-status window refreshes its grid.
    void CambioEstadoFacturacion();
    // Every reopen of a lookup.
    void ConsultaRefrescada(TConsulta c);

private:
    struct Definicion;
    static const Definicion& definicion(TConsulta c);
    void abre(TConsulta c);
    void preparaParametros(TConsulta c);
    void alEvento(const QString& nombre);
    void procesaEventos();
    bool avisoCliente(int cliente, bool& autorizado, bool transporte, bool comprobarRiesgo);
    QDate vencimientoConDias(TConsulta c, int codigo, int formaPago, std::optional<int> maximo, const QDate& desde);
    void MuestraErrorConexion(const QString& capa, const QString& causa);

    std::unique_ptr<TContextoSesion> contexto_;
    std::unique_ptr<db::Transaction> lecturas_;
    std::array<std::unique_ptr<db::RecordSet>, kNumConsultas> consultas_;
    std::array<QHash<QString, int>, kNumConsultas> indices_;
    std::unique_ptr<db::Events> eventos_;
    QTimer temporizadorEventos_;
    QElapsedTimer primerEvento_;
    QSet<QString> eventosPendientes_;
    int aplazaCliAcreProvTrans_ = 0;
    bool cliAcreProvTransPendiente_ = false;
};

// The one instance while it exists (nullptr otherwise).
TDMPrincipal* DMPrincipal();
