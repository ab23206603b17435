/*
 * Carries a service's settings between the stored key and the records of an editor, and checks
 * what is typed in its fields. LeeConfigEditor fills a TConfigEditor from the general values and
 * each subkey, setting aside in Otros what the editor does not show and in Ilegibles the passwords
 * that failed to decipher. GuardaConfigEditor uses both lists, and the Subclave each company came
 * from, to decide what is written back. The field functions return the checked value or throw
 * EVelmora with the field's name.
 */
#include "servicehost/EditorConfigServicio.h"

#include "base/Excepciones.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

namespace servicehost {

namespace {

// The values of a company's subkey the editor shows, by their stored names.
const QStringList& nombresConocidos()
{
    // GuardaConfigEditor writes the names listed here from Datos, while a name missing here comes
    // back through Otros. A value written from Datos but left out of this list would be saved
    // twice.
    static const QStringList n{QStringLiteral("WSOrganizationCode"), QStringLiteral("WSUserLogin"), QStringLiteral("WSPassword"),
                               QStringLiteral("WSTest"), QStringLiteral("BDServer"), QStringLiteral("BDPath"),
                               QStringLiteral("BDFilename"), QStringLiteral("BDUsername"), QStringLiteral("BDPassword"),
                               QStringLiteral("BDCodigoEmpresa")};
    return n;
}

bool conocido(const QString& nombre)
{
    return nombresConocidos().contains(nombre, Qt::CaseInsensitive);
}

} // namespace

TParametrosEditorServicio ParametrosEditorPortic()
{
    return {QStringLiteral("VelmoraPtcLinkService"), QStringLiteral("Configurar Velmora Portic"),
            QStringLiteral("Portic Webservice"), QStringLiteral("País + NIF:")};
}

TParametrosEditorServicio ParametrosEditorValencia()
{
    return {QStringLiteral("VelmoraVlcLinkService"), QStringLiteral("Configurar Velmora Valenciaport"),
            QStringLiteral("Valenciaport Webservice"), QStringLiteral("Código PCS:")};
}

QStringList NivelesRegistro()
{
    // The position is the stored number, so Traza is 1 and Error is 4. Adding a level also means
    // widening the clamps in LeeConfigEditor.
    return {QStringLiteral("Desactivado"), QStringLiteral("Traza"), QStringLiteral("Información"),
            QStringLiteral("Advertencia"), QStringLiteral("Error")};
}

int NumeroCampo(const QString& texto, const QString& campo)
{
    // At most nine digits, so the largest value, 999999999, fits an int and toInt cannot overflow.
    // Blank text, a sign or a decimal point fails the match.
    static const QRegularExpression numero(QStringLiteral("^\\s*\\d{1,9}\\s*$"));
    if (!numero.match(texto).hasMatch())
        throw EVelmora(QStringLiteral("El valor \"%1\" de \"%2\" no es válido: debe ser un número entero sin signo.")
                           .arg(texto, campo));
    return texto.trimmed().toInt();
}

QString DireccionCampo(const QString& texto, const QString& campo)
{
    const QString t = texto.trimmed();
    if (t.isEmpty()) return t;
    const QUrl url(t, QUrl::StrictMode);
    // Text without a scheme, such as "servidor/ws", parses as a relative address with an empty
    // scheme and is refused here.
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) || url.host().isEmpty())
        throw EVelmora(QStringLiteral("La dirección \"%1\" de \"%2\" no es válida: debe empezar por https:// (o http://) "
                                      "seguido del servidor.").arg(texto, campo));
    return t;
}

QString FicheroCampo(const QString& texto, const QString& campo)
{
    const QString t = texto.trimmed();
    if (t.isEmpty()) return t;
    if (!QFileInfo(t).isFile())
        throw EVelmora(QStringLiteral("El fichero \"%1\" de \"%2\" no existe.").arg(texto, campo));
    return t;
}

TConfigEditor LeeConfigEditor(TConfig& config)
{
    // Stop before any default is filled in: saving a record built from a key with problems would
    // replace the stored settings with those defaults.
    if (!config.problema().isEmpty())
        throw EVelmora(config.problema());
    TConfigEditor d;
    d.Frecuencia = config.LeeConfigInteger(QStringLiteral("Frecuencia"), 0);
    d.Caducidad = config.LeeConfigInteger(QStringLiteral("Caducidad"), 0);
    d.Eliminacion = config.LeeConfigInteger(QStringLiteral("Eliminacion"), 0);
    // An out-of-range number is brought to the nearest level, so 9 becomes 4 and -1 becomes 0, and
    // the result can index NivelesRegistro.
    d.NivelRegistro = std::clamp(config.LeeConfigInteger(QStringLiteral("NivelRegistro"), 0), 0, 4);
    d.NivelEventos = std::clamp(config.LeeConfigInteger(QStringLiteral("NivelEventos"), 4), 0, 4);
    d.LogFichero = config.LeeConfigString(QStringLiteral("LogFichero"));
    d.WSURLProduccion = config.LeeConfigString(QStringLiteral("WSURLProduccion"));
    d.WSURLPruebas = config.LeeConfigString(QStringLiteral("WSURLPruebas"));
    d.WSFicheroCA = config.LeeConfigString(QStringLiteral("WSFicheroCA"));
    d.EsperaMaximaReconexion = std::max(0, config.LeeConfigInteger(QStringLiteral("EsperaMaximaReconexion"), 300));
    d.PlazoRevision = std::max(0, config.LeeConfigInteger(QStringLiteral("PlazoRevision"), kPlazoRevisionDefecto));
    QStringList subclaves;
    config.ListaSubclaves(subclaves);
    for (const QString& s : subclaves) {
        TEmpresaEditor e;
        e.Subclave = s;
        const std::unique_ptr<TConfig> abierta = config.AbreSubclave(s);
        TConfig& sub = *abierta;
        // One password that fails to decipher does not stop the load: its name goes to Ilegibles,
        // the reason to Avisos, and the field is left empty. The Ilegibles entry is how
        // GuardaConfigEditor tells this empty field from a password that really is blank.
        const auto secreto = [&](const QString& p) {
            try {
                return sub.LeeConfigSecreto(p);
            } catch (const std::exception& ex) {
                e.Ilegibles.append(p);
                d.Avisos.append(QString::fromUtf8(ex.what()));
                return QString();
            }
        };
        TConfigEmpresa& c = e.Datos;
        c.WSOrganizationCode = sub.LeeConfigString(QStringLiteral("WSOrganizationCode"));
        c.WSUserLogin = sub.LeeConfigString(QStringLiteral("WSUserLogin"));
        c.WSPassword = secreto(QStringLiteral("WSPassword"));
        c.WSTest = sub.LeeConfigBoolean(QStringLiteral("WSTest"));
        c.BDServidor = sub.LeeConfigString(QStringLiteral("BDServer"));
        c.BDRuta = sub.LeeConfigString(QStringLiteral("BDPath"));
        c.BDFichero = sub.LeeConfigString(QStringLiteral("BDFilename"));
        c.BDUsuario = sub.LeeConfigString(QStringLiteral("BDUsername"));
        c.BDContrasena = secreto(QStringLiteral("BDPassword"));
        c.BDCodigoEmpresa = sub.LeeConfigInteger(QStringLiteral("BDCodigoEmpresa"));
        // WSInvertirAE is not in nombresConocidos, so a stored value also goes into Otros, and
        // that copy is the one saved. A change to this field alone is not written.
        c.WSInvertirAE = sub.LeeConfigBoolean(QStringLiteral("WSInvertirAE"));
        d.Avisos.append(sub.avisos());
        // Stored values (passwords as enciphered) of this subkey, re-read after any re-ciphering.
        for (const TValorConfig& v : config.AbreSubclave(s)->LeeValores())
            if (!conocido(v.nombre) || e.Ilegibles.contains(v.nombre, Qt::CaseInsensitive))
                e.Otros.push_back(v);
        d.Empresas.push_back(std::move(e));
    }
    return d;
}

void GuardaConfigEditor(TConfig& config, const TConfigEditor& d)
{
    const std::vector<TValorConfig> generales = {
        {QStringLiteral("Frecuencia"), d.Frecuencia},      {QStringLiteral("Caducidad"), d.Caducidad},
        {QStringLiteral("Eliminacion"), d.Eliminacion},    {QStringLiteral("NivelRegistro"), d.NivelRegistro},
        {QStringLiteral("NivelEventos"), d.NivelEventos},  {QStringLiteral("LogFichero"), d.LogFichero},
        {QStringLiteral("WSURLProduccion"), d.WSURLProduccion}, {QStringLiteral("WSURLPruebas"), d.WSURLPruebas},
        {QStringLiteral("WSFicheroCA"), d.WSFicheroCA},    {QStringLiteral("EsperaMaximaReconexion"), d.EsperaMaximaReconexion},
        {QStringLiteral("PlazoRevision"), d.PlazoRevision},
    };
    std::vector<std::vector<TValorConfig>> subclaves;
    for (size_t i = 0; i < d.Empresas.size(); ++i) {
        const TEmpresaEditor& e = d.Empresas[i];
        const TConfigEmpresa& c = e.Datos;
        // Subkeys are renumbered by position. With companies read from 1, 2 and 3 and the second
        // removed, the one from 3 is saved as 2, so its passwords are enciphered for 2.
        const QString sub = QString::number(i + 1);
        std::vector<TValorConfig> v;
        // A password that could not be read stays as stored unless a new one was typed; moved
        // to another subkey it would no longer decipher, so it is then left out.
        const auto secreto = [&](const QString& nombre, const QString& claro) {
            // A password that was readable and has been cleared is not held back here: it goes on
            // to be stored as an enciphered empty text.
            if (claro.isEmpty() && e.Ilegibles.contains(nombre, Qt::CaseInsensitive))
                return;
            v.push_back({nombre, config.CifraSecretoSubclave(sub, nombre, claro)});
        };
        v.push_back({QStringLiteral("WSOrganizationCode"), c.WSOrganizationCode});
        v.push_back({QStringLiteral("WSUserLogin"), c.WSUserLogin});
        secreto(QStringLiteral("WSPassword"), c.WSPassword);
        v.push_back({QStringLiteral("WSTest"), c.WSTest});
        v.push_back({QStringLiteral("BDServer"), c.BDServidor});
        v.push_back({QStringLiteral("BDPath"), c.BDRuta});
        v.push_back({QStringLiteral("BDFilename"), c.BDFichero});
        v.push_back({QStringLiteral("BDUsername"), c.BDUsuario});
        secreto(QStringLiteral("BDPassword"), c.BDContrasena);
        v.push_back({QStringLiteral("BDCodigoEmpresa"), c.BDCodigoEmpresa});
        // Otros goes after the shown values so that the check below can see whether a new password
        // is already in v.
        for (const TValorConfig& o : e.Otros) {
            const bool ilegible = e.Ilegibles.contains(o.nombre, Qt::CaseInsensitive);
            // An unreadable password is copied as stored only if the company keeps its subkey and
            // none was typed. Read from 2 and saved as 2 with the field empty, the enciphered
            // value goes back unchanged; saved as 1, or with a new password already in v, it is
            // skipped.
            if (ilegible && (e.Subclave != sub || std::any_of(v.begin(), v.end(), [&](const TValorConfig& x) {
                                 return x.nombre.compare(o.nombre, Qt::CaseInsensitive) == 0;
                             })))
                continue;
            v.push_back(o);
        }
        subclaves.push_back(std::move(v));
    }
    try {
        // An exception raised while the lists are built, above the try, goes out as it is and
        // nothing is replaced. One raised here is rethrown as EVelmora with its text added.
        config.ReemplazaConfig(generales, subclaves);
    } catch (const std::exception& e) {
        throw EVelmora(QStringLiteral("No se ha podido guardar la configuración del servicio: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace servicehost
