#pragma once
// What the demo generator's table functions share: the random source, the name pools, the rows
// made by earlier tables, and the run itself (one member function per table or group).
#include <QDate>
#include <QHash>
#include <QString>
#include <random>

#include "base/UtilidadesDigitosControl.h"
#include <vector>

#include "base/Currency.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "base/Reloj.h"
#include "tools/DemoGenerator.h"

namespace tools::demo {


inline const int kEmpresa = 1;

struct Town { const char* nombre; const char* provincia; const char* cp; };
inline const Town kTowns[] = {
    {"Valencia", "Valencia", "46024"}, {"Sagunto", "Valencia", "46520"}, {"Paterna", "Valencia", "46980"},
    {"Riba-roja de Túria", "Valencia", "46190"}, {"Alzira", "Valencia", "46600"}, {"Gandia", "Valencia", "46700"},
    {"Castellón de la Plana", "Castellón", "12004"}, {"Vila-real", "Castellón", "12540"}, {"Onda", "Castellón", "12200"},
    {"Alicante", "Alicante", "03008"}, {"Elche", "Alicante", "03203"}, {"Ibi", "Alicante", "03440"},
    {"Madrid", "Madrid", "28021"}, {"Coslada", "Madrid", "28823"}, {"Getafe", "Madrid", "28906"},
    {"Barcelona", "Barcelona", "08040"}, {"El Prat de Llobregat", "Barcelona", "08820"}, {"Martorell", "Barcelona", "08760"},
    {"Zaragoza", "Zaragoza", "50197"}, {"Murcia", "Murcia", "30169"}, {"Cartagena", "Murcia", "30205"},
    {"Albacete", "Albacete", "02007"}, {"Teruel", "Teruel", "44002"}, {"Cuenca", "Cuenca", "16004"},
    {"Sevilla", "Sevilla", "41020"}, {"Bilbao", "Bizkaia", "48015"}, {"Valladolid", "Valladolid", "47012"},
    {"Tarragona", "Tarragona", "43006"}, {"Requena", "Valencia", "46340"}, {"Almussafes", "Valencia", "46440"},
};
inline const int kTownKm[] = {0, 30, 12, 25, 40, 68, 75, 65, 90, 170, 160, 120, 355, 345, 350, 350, 345, 380,
                       310, 240, 285, 190, 145, 200, 650, 610, 540, 260, 70, 22};

inline const char* const kNombres[] = {"Antonio", "José", "Manuel", "Francisco", "David", "Juan", "Javier", "Daniel",
                                "Carlos", "Jesús", "Alejandro", "Miguel", "Rafael", "Pedro", "Pablo", "Sergio",
                                "María", "Carmen", "Ana", "Laura", "Isabel", "Lucía", "Cristina", "Marta", "Elena"};
inline const char* const kApellidos[] = {"García", "Martínez", "López", "Sánchez", "González", "Pérez", "Rodríguez",
                                  "Fernández", "Gómez", "Martín", "Jiménez", "Ruiz", "Hernández", "Díaz", "Moreno",
                                  "Muñoz", "Álvarez", "Romero", "Alonso", "Navarro", "Torres", "Domínguez",
                                  "Ramos", "Gil", "Serrano", "Blasco", "Ferrer", "Soler", "Vidal", "Llopis"};
inline const char* const kSectores[] = {"Cerámicas", "Cítricos", "Muebles", "Plásticos", "Azulejos", "Conservas",
                                 "Textiles", "Metalúrgica", "Papelera", "Químicas", "Embalajes", "Alimentación",
                                 "Bebidas", "Maderas", "Vidrios", "Recambios", "Frutas", "Juguetes", "Calzados"};
inline const char* const kMarcas[] = {"Levante", "Mediterránea", "del Turia", "Ibérica", "del Este", "Valenciana",
                               "Hispana", "del Puerto", "Costa", "Albufera", "Sierra", "Horta", "Marina"};
inline const char* const kFormas[] = {"S.A.", "S.L.", "S.L.U.", "S.Coop."};
inline const char* const kVias[] = {"C/", "Avda.", "Pol. Ind.", "Ctra."};
inline const char* const kCalles[] = {"Mayor", "Colón", "del Puerto", "de la Industria", "Blasco Ibáñez", "Valencia",
                               "de Aragón", "del Mar", "San Vicente", "de los Naranjos", "Fuente San Luis"};
inline const char* const kMercancias[] = {"Azulejos paletizados", "Naranjas en cajas", "Muebles desmontados",
                                   "Bobinas de plástico", "Conservas vegetales", "Material de embalaje",
                                   "Productos químicos no peligrosos", "Piezas de automóvil", "Vino embotellado",
                                   "Papel en bobinas", "Maquinaria industrial", "Juguetes"};
inline const char* const kContenedores[] = {"MSCU", "MAEU", "CMAU", "HLXU", "TGHU", "CSQU", "OOLU", "TCLU"};
inline const char* const kNif = "TRWAGMYFPDXBNJZSQVHLCKE";
// The demo company's tax number (also its first carrier's, its own fleet).
inline const QString kCifEmpresa = QStringLiteral("B46123451");

class Rng {
public:
    explicit Rng(unsigned seed) : g_(seed) {}
    int in(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g_); }
    template <typename T, int N> const T& pick(const T (&a)[N]) { return a[in(0, N - 1)]; }
    bool chance(int percent) { return in(1, 100) <= percent; }
private:
    std::mt19937 g_;
};

inline QString nifPersona(Rng& r)
{
    const int n = r.in(10000000, 99999999);
    return QString::number(n) + QChar(kNif[n % 23]);
}

// A company tax number with its right control digit, distinct for each sequence number.
inline QString cifEmpresa(Rng& r, int seq)
{
    const char letters[] = "ABB";
    r.in(0, 9);  // keeps the rest of the generated data as it was
    const QString base = QString(QChar(letters[seq % 3])) + QString::number(4600000 + seq * 7919 % 400000);
    return base + ControlCIF(base);
}

inline QString telefono(Rng& r, bool movil)
{
    return (movil ? QStringLiteral("6") : QStringLiteral("96")) + QString::number(r.in(movil ? 10000000 : 1000000,
                                                                                          movil ? 99999999 : 9999999));
}

inline Currency money(const QString& text)
{
    return Currency::parse(text.toStdString()).value_or(Currency());
}

inline QString slug(QString s)
{
    s = s.toLower();
    const QString from = QStringLiteral("áéíóúñü. ,");
    const QString to = QStringLiteral("aeiounu");
    QString out;
    for (QChar c : s) {
        const int i = from.indexOf(c);
        if (i >= 0 && i < to.size()) out += to[i];
        else if (c.isLetterOrNumber()) out += c;
    }
    return out;
}

// Check digit of an ISO 6346 container number.
inline int digitoContenedor(const QString& s)
{
    int sum = 0;
    for (int i = 0; i < 10; ++i) {
        const QChar c = s[i];
        static const int table[26] = {10, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 23, 24, 25, 26, 27, 28, 29,
                                      30, 31, 32, 34, 35, 36, 37, 38};
        const int v = c.isDigit() ? c.digitValue() : table[c.unicode() - 'A'];
        sum += v << i;
    }
    return (sum % 11) % 10;
}

inline QString contenedor(Rng& r)
{
    QString s = QString::fromLatin1(r.pick(kContenedores)) + QString::number(r.in(100000, 999999));
    return s + QString::number(digitoContenedor(s));
}

// The agenda reminder the vehicle and driver windows write.
inline const char* const kTareaSql =
    "INSERT INTO TAREAS (EMPRESA, CODIGO, TIPO, FECHA, HORA, ASUNTO, AVISAR, TERMINADO, CODIGOVEHICULO, TIPOELEMENTO, "
    "CODIGOELEMENTO, USUARIO, USUARIOCREADOR) VALUES (1, :C, :T, :F, '09:00:00', :A, 0, :X, :V, :E, :CE, 1, 1)";

struct Cliente { QString nif, razon, direccion, cp, localidad, provincia; int formaPago = 1; };
struct LineaViaje { int numero; Currency importe; QString concepto; };
struct Viaje { int ano, codigo, cliente; QDate fecha; bool entregado; QString referencia; std::vector<LineaViaje> lineas; int delegacion = 1; };

// One run of DemoGenerator::fill, one function per table or group of tables, called in a fixed
// order: they share one random source, so the order decides the data. Later tables read what
// earlier ones made (customers for trips, trips for invoices).
struct DemoFill {
    DemoFill(db::Transaction& transaction, int scale, const QString& folders, QDate hoy)
        : tr(transaction), scale_(scale), folders_(folders), today(hoy), nTrans(15 * scale), nVeh(20 * scale),
          nCond(12 * scale), nCli(40 * scale)
    {
    }

    void company();
    void reportModels();
    void users();
    void towns();
    void distances();
    void branches();
    void bankAccounts();
    void paymentTerms();
    void transportStates();
    void incidentAndExpenseTypes();
    void carriers();
    void vehicles();
    void drivers();
    void customers();
    void tariffs();
    void trips();
    void invoices();
    void creditorsAndSuppliers();
    // Flows drawn after the tables above, each from its own random source, so that one flow
    // changing leaves the others' data alone.
    void treasury();      // DemoTesoreria.cpp
    void operations();    // DemoOperaciones.cpp: groupage, logistics, customs, workshop, fuel
    void portMessages();  // DemoPuerto.cpp
    void documents();     // DemoDocumentos.cpp: quotations, delivery notes, tariffs, cheques

    db::Transaction& tr;
    const int scale_;
    const QString& folders_;
    Rng r{20240517u};
    const QDate today;
    DemoCounts counts;
    const int nTrans;
    const int nVeh;
    const int nCond;
    const int nCli;
    int tareas = 0;
    std::vector<Cliente> clientes;
    std::vector<Viaje> viajes;
};

} // namespace tools::demo
