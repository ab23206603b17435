#include "portmessages/VelEDIFACT.h"

#include "base/Currency.h"
#include "portmessages/VelEDIFACT_IFCSUM.h"
#include "portmessages/VelEDIFACT_IFTSTA.h"
#include "portmessages/VelEDIFACT_INVOIC.h"

#include <QFile>
#include <QIODevice>
#include <QStringDecoder>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

EdifactError::EdifactError(const QString& mensaje)
    : std::runtime_error(mensaje.toStdString())
{
}

namespace {

// Service characters of everything written (no UNA is written, so these are the only valid ones).
constexpr char kCompuesto = ':';
constexpr char kDato = '+';
constexpr char kEscape = '?';
constexpr char kSegmento = '\'';

QString deLatin1(std::string_view b) { return QString::fromLatin1(b.data(), qsizetype(b.size())); }

std::string_view recorta(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::optional<int> aEntero(std::string_view s)
{
    s = recorta(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    int v = 0;
    if (s.size() <= 9 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        for (char c : s) v = v * 10 + (c - '0');
        return v;
    }
    auto [fin, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || fin != s.data() + s.size()) return std::nullopt;
    return v;
}

// Decimal text with `marca` as decimal mark; "." is accepted as well, since EDIFACT
// numbers carry no thousands separator.
std::optional<double> aDecimal(std::string_view s, char marca)
{
    s = recorta(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.size() > 64) return std::nullopt;
    // Digits with one decimal mark between digits, fifteen digits at most: the integer of the
    // digits over a power of ten is exact on both sides, so the quotient is the rounded value.
    if (marca < '0' || marca > '9') {
        static constexpr double potencias[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                                1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        uint64_t m = 0;
        size_t digitos = 0, punto = s.size();
        bool sencillo = s.size() <= 16;
        for (size_t k = 0; sencillo && k < s.size(); ++k) {
            const char c = s[k];
            if (c >= '0' && c <= '9') {
                m = m * 10 + uint64_t(c - '0');
                ++digitos;
            } else if ((c == marca || c == ',' || c == '.') && punto == s.size() && k > 0 && k + 1 < s.size()) {
                punto = k;
            } else {
                sencillo = false;
            }
        }
        if (sencillo && digitos <= 15) return double(m) / potencias[punto == s.size() ? 0 : s.size() - punto - 1];
    }
    std::string t(s);
    for (char& c : t)
        if (c == marca || c == ',') c = '.';
    double v = 0;
    auto [fin, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::fixed);
    if (ec != std::errc() || fin != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<Currency> aImporte(std::string_view s, char marca)
{
    std::string t(recorta(s));
    for (char& c : t)
        if (c == marca || c == ',') c = '.';
    return Currency::parse(t);
}

// A value quoted in an error message, cut short when it is long.
QString muestra(const QString& valor)
{
    constexpr qsizetype kLargo = 40;
    return valor.size() > kLargo ? valor.left(kLargo) + QStringLiteral("...") : valor;
}

// A wall-clock date and time as read. Local time like the rest of the program; a time that
// does not exist locally (skipped by a daylight-saving change) keeps its wall-clock value.
QDateTime relojLocal(QDate fecha, QTime hora)
{
    QDateTime r(fecha, hora);
    if (!r.isValid() && fecha.isValid() && hora.isValid()) r = QDateTime(fecha, hora, Qt::UTC);
    return r;
}

bool todoDigitos(const QString& s)
{
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

// Kilograms per unit of the weight units an order may carry; other units are taken as given.
double factorKg(std::string_view unidad)
{
    if (unidad == "GRM") return 0.001;
    if (unidad == "TNE") return 1000.0;
    if (unidad == "LBR") return 0.45359237;
    return 1.0;
}

bool esSalto(char c) { return c == '\r' || c == '\n'; }

// Finds the next service character (terminator, separators, release character).
class Especiales {
public:
    Especiales(char comp, char dato, char escape, char seg) : comp(comp), dato(dato), escape(escape), seg(seg)
    {
        for (char c : {seg, dato, comp, escape}) tabla_[uint8_t(c)] = true;
#if defined(__SSE2__)
        v_[0] = _mm_set1_epi8(comp);
        v_[1] = _mm_set1_epi8(dato);
        v_[2] = _mm_set1_epi8(escape);
        v_[3] = _mm_set1_epi8(seg);
#endif
    }

    // Bit k is set when p[desde + k] is a service character (k < 16, desde + k < n).
    uint32_t mascara(const char* p, size_t desde, size_t n) const
    {
#if defined(__SSE2__)
        if (desde + 16 <= n) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + desde));
            const __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, v_[0]), _mm_cmpeq_epi8(b, v_[1])),
                                           _mm_or_si128(_mm_cmpeq_epi8(b, v_[2]), _mm_cmpeq_epi8(b, v_[3])));
            return uint32_t(_mm_movemask_epi8(m));
        }
#endif
        uint32_t m = 0;
        for (size_t k = 0; k < 16 && desde + k < n; ++k)
            if (tabla_[uint8_t(p[desde + k])]) m |= 1u << k;
        return m;
    }

    // The position of the first service character at or after j, or n.
    size_t siguiente(const char* p, size_t j, size_t n) const
    {
#if defined(__SSE2__)
        while (j + 16 <= n) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j));
            const __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, v_[0]), _mm_cmpeq_epi8(b, v_[1])),
                                           _mm_or_si128(_mm_cmpeq_epi8(b, v_[2]), _mm_cmpeq_epi8(b, v_[3])));
            if (const int bits = _mm_movemask_epi8(m)) return j + size_t(__builtin_ctz(unsigned(bits)));
            j += 16;
        }
#endif
        while (j < n && !tabla_[uint8_t(p[j])]) ++j;
        return j;
    }

    // The position of the first segment terminator or release character at or after j, or n.
    size_t finOEscape(const char* p, size_t j, size_t n) const
    {
#if defined(__SSE2__)
        while (j + 16 <= n) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j));
            const __m128i m = _mm_or_si128(_mm_cmpeq_epi8(b, v_[2]), _mm_cmpeq_epi8(b, v_[3]));
            if (const int bits = _mm_movemask_epi8(m)) return j + size_t(__builtin_ctz(unsigned(bits)));
            j += 16;
        }
#endif
        while (j < n && p[j] != seg && p[j] != escape) ++j;
        return j;
    }

    bool esServicio(char c) const { return tabla_[uint8_t(c)]; }

    const char comp, dato, escape, seg;

private:
    bool tabla_[256] = {};
#if defined(__SSE2__)
    __m128i v_[4];
#endif
};

// A growable array whose append is one compare and one store: the split appends a piece at
// every separator, and std::vector's append does not stay inline there.
template <class T>
class Pila {
public:
    Pila() { crece(64); }
    void clear() { n_ = 0; }
    [[gnu::always_inline]] void push_back(T v)
    {
        if (n_ == capacidad_) [[unlikely]]
            crece(capacidad_ * 2);
        d_[n_++] = v;
    }
    size_t size() const { return n_; }
    const T& operator[](size_t i) const { return d_[i]; }

private:
    void crece(size_t capacidad)
    {
        auto nuevo = std::make_unique<T[]>(capacidad);
        std::copy(d_.get(), d_.get() + n_, nuevo.get());
        d_ = std::move(nuevo);
        capacidad_ = capacidad;
    }
    std::unique_ptr<T[]> d_;
    size_t n_ = 0, capacidad_ = 0;
};

// Where the segment that starts at `i` ends, without splitting it: the position of its
// terminator, or the end of the bytes when they end first (`terminado` false; a release
// character as the last byte may yet escape a terminator that follows).
struct FinSegmento {
    size_t fin;
    bool terminado;
};
inline FinSegmento buscaFin(std::string_view t, size_t i, const Especiales& sv)
{
    const size_t n = t.size();
    for (size_t j = i;;) {
        j = sv.finOEscape(t.data(), j, n);
        if (j >= n) return {n, false};
        // As in the split, a character that is both is a release character.
        if (t[j] != sv.escape) return {j, true};
        // Whatever follows a release character is not a terminator.
        j += 2;
        if (j > n) return {n, false};
    }
}

// One segment split into elements and components. Components are (offset, length) pairs over
// `base`: the received bytes themselves when the segment has no release character, else a
// copy with the release characters applied. Either way the components of one element lie in
// order with a component separator between them, so a whole element is one slice too.
class Segmento {
public:
    // Splits the segment that starts at `i` and returns the position after its terminator.
    size_t lee(std::string_view t, size_t i, const Especiales& sv)
    {
        empieza();
        base_ = t.data();
        escapado_ = false;
        terminado_ = false;
        const size_t n = t.size();
        const char* p = t.data();
        // Sixteen bytes at a time: the service characters of a block are taken bit by bit.
        size_t bloque = i, inicio = i;
        uint32_t m = sv.mascara(p, bloque, n);
        for (;;) {
            while (m == 0) {
                bloque += 16;
                if (bloque >= n) {
                    cierraElemento(inicio, n);
                    bruto_ = t.substr(i);
                    return n;
                }
                m = sv.mascara(p, bloque, n);
            }
            const size_t j = bloque + size_t(__builtin_ctz(m));
            m &= m - 1;
            const char c = p[j];
            if (c == sv.escape) return leeEscapado(t, i, sv);
            if (c == sv.seg) {
                cierraElemento(inicio, j);
                bruto_ = t.substr(i, j - i);
                terminado_ = true;
                return j + 1;
            }
            if (c == sv.dato) cierraElemento(inicio, j);
            else cierraComponente(inicio, j);
            inicio = j + 1;
        }
    }

    size_t elementos() const { return primero_.size() - 1; }
    size_t componentes(size_t e) const { return primero_[e + 1] - primero_[e]; }
    std::string_view componenteReal(size_t e, size_t c) const
    {
        const auto [o, n] = comps_[primero_[e] + c];
        return std::string_view(base_ + o, n);
    }
    bool elementoVacio(size_t e) const { return componentes(e) == 1 && componenteReal(e, 0).empty(); }

    // A piece list that ends in a non-empty piece has one more, empty, piece after it.
    bool tieneElemento(size_t e) const
    {
        const size_t n = elementos();
        return e < n || (e == n && n > 0 && !elementoVacio(n - 1));
    }
    bool tieneComponente(size_t e, size_t c) const
    {
        if (!tieneElemento(e)) return false;
        if (e == elementos()) return c == 0;
        const size_t m = componentes(e);
        return c < m || (c == m && !componenteReal(e, m - 1).empty());
    }
    std::optional<std::string_view> componente(size_t e, size_t c) const
    {
        if (!tieneComponente(e, c)) return std::nullopt;
        if (e == elementos() || c == componentes(e)) return std::string_view();
        return componenteReal(e, c);
    }
    // The element's components joined by the component separator, release characters removed.
    std::optional<std::string_view> entero(size_t e) const
    {
        if (!tieneElemento(e)) return std::nullopt;
        if (e == elementos()) return std::string_view();
        const auto [o, n0] = comps_[primero_[e]];
        const auto [u, nu] = comps_[primero_[e + 1] - 1];
        return std::string_view(base_ + o, u + nu - o);
    }
    std::string_view etiqueta() const { return componenteReal(0, 0); }
    // The segment as received up to its terminator, release characters included: the same
    // bytes always read the same (the bytes that `buscaFin` bounds).
    std::string_view bruto() const { return bruto_; }
    bool escapado() const { return escapado_; }
    // The segment ended at its terminator, not at the end of the bytes (a release character
    // as the last byte may yet escape one that follows).
    bool terminado() const { return terminado_; }

private:
    void empieza()
    {
        comps_.clear();
        primero_.clear();
        primero_.push_back(0);
    }
    [[gnu::always_inline]] void cierraComponente(size_t desde, size_t hasta)
    {
        comps_.push_back({uint32_t(desde), uint32_t(hasta - desde)});
    }
    [[gnu::always_inline]] void cierraElemento(size_t desde, size_t hasta)
    {
        cierraComponente(desde, hasta);
        primero_.push_back(uint32_t(comps_.size()));
    }

    // The same split for a segment with release characters: the release character makes the
    // next terminator, separator or release character data; before any other it is data.
    size_t leeEscapado(std::string_view t, size_t i, const Especiales& sv)
    {
        empieza();
        datos_.clear();
        const size_t n = t.size();
        const size_t principio = i;
        size_t inicio = 0;
        while (i < n) {
            // Ordinary bytes are copied a run at a time.
            const size_t j = sv.siguiente(t.data(), i, n);
            if (j > i) {
                datos_.append(t.data() + i, j - i);
                i = j;
                if (i == n) break;
            }
            const char c = t[i];
            if (c == sv.escape) {
                if (i + 1 < n) {
                    const char d = t[i + 1];
                    if (d == sv.seg || d == sv.dato || d == sv.comp || d == sv.escape) {
                        datos_.push_back(d);
                        i += 2;
                        continue;
                    }
                }
                datos_.push_back(c);
                ++i;
            } else if (c == sv.seg) {
                terminado_ = true;
                break;
            } else {
                if (c == sv.dato) cierraElemento(inicio, datos_.size());
                else cierraComponente(inicio, datos_.size());
                datos_.push_back(c);
                inicio = datos_.size();
                ++i;
            }
        }
        cierraElemento(inicio, datos_.size());
        base_ = datos_.data();
        escapado_ = true;
        bruto_ = t.substr(principio, i - principio);
        return terminado_ ? i + 1 : i;
    }

    const char* base_ = nullptr;
    std::string_view bruto_;
    bool escapado_ = false;
    bool terminado_ = false;
    std::string datos_;
    Pila<std::pair<uint32_t, uint32_t>> comps_;
    Pila<uint32_t> primero_;
};

// A hash of the bytes of a segment: two independent lanes of eight bytes, the last word read
// overlapping the one before it.
inline uint64_t palabra(const char* p)
{
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}
inline uint64_t resumen(std::string_view v)
{
    constexpr uint64_t k1 = 0xFF51AFD7ED558CCDull, k2 = 0xC4CEB9FE1A85EC53ull;
    const char* p = v.data();
    const size_t n = v.size();
    uint64_t a = 0x9E3779B97F4A7C15ull ^ n, b = 0x2545F4914F6CDD1Dull;
    if (n < 8) {
        uint64_t w = 0;
        for (size_t k = 0; k < n; ++k) w |= uint64_t(uint8_t(p[k])) << (8 * k);
        a = (a ^ w) * k1;
    } else {
        size_t k = 0;
        for (; k + 16 <= n; k += 16) {
            a = (a ^ palabra(p + k)) * k1;
            b = (b ^ palabra(p + k + 8)) * k2;
            a ^= a >> 31;
            b ^= b >> 29;
        }
        if (k + 8 <= n) {
            a = (a ^ palabra(p + k)) * k1;
            k += 8;
        }
        if (k < n) b = (b ^ palabra(p + n - 8)) * k2;
    }
    const uint64_t h = (a ^ (b >> 32) ^ (b << 32)) * k1;
    return h ^ (h >> 29);
}

// Whether the n bytes at a and b are equal: inline, as the keys compared are short and a call to
// memcmp costs more than the comparison itself. Never reads outside the n bytes.
inline bool mismosBytes(const char* a, const char* b, size_t n)
{
    if (n < 8) {
        for (size_t k = 0; k < n; ++k)
            if (a[k] != b[k]) return false;
        return true;
    }
    if (n <= 16) return palabra(a) == palabra(b) && palabra(a + n - 8) == palabra(b + n - 8);
    size_t k = 0;
    for (; k + 16 <= n; k += 16)
        if ((palabra(a + k) ^ palabra(b + k)) | (palabra(a + k + 8) ^ palabra(b + k + 8))) return false;
    return k == n || ((palabra(a + n - 16) ^ palabra(b + n - 16)) | (palabra(a + n - 8) ^ palabra(b + n - 8))) == 0;
}

// Values keyed by the bytes they were read from: open addressing over a power-of-two array of
// eight-byte slots (the high half of the hash and the entry's number), small enough to stay in
// cache; the keys lie one after another in one buffer. Bounded like the other tables: emptied
// when full, and a key whose slots are taken for `Sondeos` places running (keys made to
// collide) is not kept.
template <class Valor>
class TablaBytes {
public:
    static constexpr size_t Maxima = 32768;
    static constexpr size_t Sondeos = 16;
    static constexpr size_t ClaveMaxima = 256;

    const Valor* busca(std::string_view clave, uint64_t h) const
    {
        if (entradas_.empty()) return nullptr;
        const size_t mascara = huecos_.size() - 1;
        const uint64_t marca = h >> 32;
        for (size_t k = 0, i = h & mascara; k < Sondeos; ++k, i = (i + 1) & mascara) {
            const uint64_t hueco = huecos_[i];
            if (hueco == 0) return nullptr;
            if (hueco >> 32 != marca) continue;
            const Entrada& e = entradas_[uint32_t(hueco) - 1];
            if (e.largo == clave.size() && mismosBytes(claves_.data() + e.desde, clave.data(), clave.size()))
                return &e.valor;
        }
        return nullptr;
    }

    void guarda(std::string_view clave, uint64_t h, Valor valor)
    {
        if (clave.size() > ClaveMaxima) return;
        if (entradas_.size() >= Maxima) clear();
        if ((entradas_.size() + 1) * 2 > huecos_.size()) agranda();
        const size_t mascara = huecos_.size() - 1;
        for (size_t k = 0, i = h & mascara; k < Sondeos; ++k, i = (i + 1) & mascara) {
            if (huecos_[i] != 0) continue;
            huecos_[i] = (h >> 32 << 32) | (entradas_.size() + 1);
            entradas_.push_back({h, uint32_t(claves_.size()), uint32_t(clave.size()), std::move(valor)});
            claves_.append(clave);
            return;
        }
    }

    void clear()
    {
        huecos_.clear();
        claves_.clear();
        entradas_.clear();
    }

private:
    struct Entrada {
        uint64_t resumen;
        uint32_t desde, largo;
        Valor valor;
    };

    void agranda()
    {
        huecos_.assign(std::max<size_t>(huecos_.size() * 2, 1024), 0);
        const size_t mascara = huecos_.size() - 1;
        for (size_t n = 0; n < entradas_.size(); ++n) {
            const uint64_t h = entradas_[n].resumen;
            for (size_t k = 0, i = h & mascara; k < Sondeos; ++k, i = (i + 1) & mascara)
                if (huecos_[i] == 0) {
                    huecos_[i] = (h >> 32 << 32) | (n + 1);
                    break;
                }
        }
    }

    std::vector<uint64_t> huecos_;
    std::string claves_;
    std::vector<Entrada> entradas_;
};

// A text given to many objects (a party's fields, a kind of package). Each object gets its own
// QString sharing the text, as a copy would; but the references of those copies are taken from
// the shared header a batch at a time, so that a copy costs a store instead of an atomic
// increment (the dearest step of reading a repeated party). The header always counts at least
// the live copies; the references not given out are returned when this goes, so afterwards the
// count is exact and a change to one object's text detaches it as usual.
class TextoRepartido {
public:
    TextoRepartido() = default;
    TextoRepartido(QString valor) : valor_(std::move(valor)) {}
    TextoRepartido(TextoRepartido&& o) noexcept : valor_(std::move(o.valor_)), reservas_(std::exchange(o.reservas_, 0)) {}
    TextoRepartido& operator=(TextoRepartido&& o) noexcept
    {
        if (this != &o) {
            devuelve();
            valor_ = std::move(o.valor_);
            reservas_ = std::exchange(o.reservas_, 0);
        }
        return *this;
    }
    ~TextoRepartido() { devuelve(); }

    // A copy of the text for one object.
    QString copia() const
    {
        QString::DataPointer& d = valor_.data_ptr();
        QArrayData* cabecera = d.d_ptr();
        if (!cabecera) return valor_; // null, or text not counted
        if (reservas_ == 0) {
            cabecera->ref_.fetchAndAddRelaxed(kLote);
            reservas_ = kLote;
        }
        --reservas_;
        return QString(QString::DataPointer(d.d_ptr(), d.data(), d.size));
    }

private:
    static constexpr int kLote = 256;
    void devuelve()
    {
        if (reservas_ == 0) return;
        // The text itself holds a reference besides these, so the count stays above zero.
        valor_.data_ptr().d_ptr()->ref_.fetchAndAddOrdered(-reservas_);
        reservas_ = 0;
    }
    mutable QString valor_;
    mutable int reservas_ = 0;
};

[[gnu::always_inline]] inline void copia(QString& destino, const TextoRepartido& origen) { destino = origen.copia(); }

// Texts of one object each (document numbers, batches, references, telephones) laid one after
// another in shared blocks of a few kilobytes instead of one allocation each: every QString
// points into its block, with the terminating null after its characters as any QString's
// allocation has, and counts a reference of the block, so the block goes with its last text and
// a change to one text detaches it as usual. References are taken a batch at a time as in
// TextoRepartido, and the unused ones returned when the block is left.
class BloqueTextos {
public:
    static constexpr qsizetype Capacidad = 2040; // characters of a block (4 kB with its header)
    static constexpr qsizetype LargoMaximo = 255; // longer texts get an allocation of their own

    BloqueTextos() = default;
    BloqueTextos(const BloqueTextos&) = delete;
    BloqueTextos& operator=(const BloqueTextos&) = delete;
    ~BloqueTextos() { deja(); }

    // The Latin-1 bytes as a text; none of them empty and none longer than LargoMaximo.
    QString deLatin1(std::string_view b)
    {
        const qsizetype n = qsizetype(b.size());
        if (libre_ < n + 1) nuevo();
        char16_t* destino = siguiente_;
        for (qsizetype k = 0; k < n; ++k) destino[k] = char16_t(uint8_t(b[size_t(k)]));
        destino[n] = u'\0';
        siguiente_ += n + 1;
        libre_ -= n + 1;
        if (reservas_ == 0) {
            bloque_.d_ptr()->ref_.fetchAndAddRelaxed(kLote);
            reservas_ = kLote;
        }
        --reservas_;
        return QString(QString::DataPointer(bloque_.d_ptr(), destino, n));
    }

private:
    static constexpr int kLote = 256;
    void nuevo()
    {
        deja();
        auto [d, datos] = QTypedArrayData<char16_t>::allocate(Capacidad);
        if (!d) qBadAlloc();
        bloque_ = QString::DataPointer(d, datos, 0);
        siguiente_ = datos;
        libre_ = Capacidad;
    }
    // Leaves the block to its texts: the block's own reference goes with `bloque_`.
    void deja()
    {
        if (!bloque_.d_ptr()) return;
        if (reservas_) bloque_.d_ptr()->ref_.fetchAndAddOrdered(-reservas_);
        reservas_ = 0;
        bloque_.clear();
        siguiente_ = nullptr;
        libre_ = 0;
    }

    QString::DataPointer bloque_;
    char16_t* siguiente_ = nullptr;
    qsizetype libre_ = 0;
    int reservas_ = 0;
};

enum class Juego { Latin1, Utf8, Otro };

// Single-byte character sets of the syntax identifiers beyond UNOA, UNOB and UNOC.
const char* isoDe(std::string_view identificador)
{
    static const std::pair<const char*, const char*> tabla[] = {
        {"UNOD", "ISO-8859-2"}, {"UNOE", "ISO-8859-5"}, {"UNOF", "ISO-8859-7"}, {"UNOG", "ISO-8859-3"},
        {"UNOH", "ISO-8859-4"}, {"UNOI", "ISO-8859-6"}, {"UNOJ", "ISO-8859-8"}, {"UNOK", "ISO-8859-9"},
    };
    for (const auto& [id, iso] : tabla)
        if (identificador == id) return iso;
    return nullptr;
}

class Lector {
public:
    Lector(TEDIFACT_Intercambio& intercambio, char comp, char dato, char decimal, char escape, char seg,
           std::optional<Juego> juegoFijo)
        : ic_(intercambio), decimal_(decimal),
          juegoFijo_(juegoFijo), sv_(comp, dato, escape, seg)
    {
        if (juegoFijo_) juego_ = *juegoFijo_;
    }

    // Reads the segments of `t` and completes the last message.
    void lee(std::string_view t)
    {
        leeTrozo(t, true);
        termina();
    }

    // Reads the complete segments of `t` and returns how many bytes it used; the rest is the
    // start of a segment that the following bytes complete. With `fin` nothing follows and
    // the last segment needs no terminator. Line breaks between segments (after a terminator,
    // before the next tag) are dropped; any other line break is data.
    size_t leeTrozo(std::string_view t, bool fin)
    {
        const size_t n = t.size();
        size_t i = 0;
        for (;;) {
            while (i < n && esSalto(t[i])) ++i;
            if (i == n) return n;
            // A party, date, kind of package, measure, transport mode or currency read before
            // is given again from its table without splitting the segment.
            if (msg_ && n - i > 4 && t[i + 3] == sv_.dato && !sv_.esServicio(t[i]) && !sv_.esServicio(t[i + 1])
                && !sv_.esServicio(t[i + 2])) {
                const uint32_t et = tag(t.substr(i, 3));
                const bool parte = et == tag("NAD");
                const bool fecha = et == tag("DTM");
                if (parte || fecha || memorable(et)) {
                    const FinSegmento f = buscaFin(t, i, sv_);
                    if (!f.terminado && !fin) return i;
                    const std::string_view clave = t.substr(i, f.fin - i);
                    const uint64_t h = resumen(clave);
                    const ParteLeida* p = parte ? partes_.busca(clave, h) : nullptr;
                    const FechaLeida* d = fecha ? fechasLeidas_.busca(clave, h) : nullptr;
                    const Recuerdo* r = parte || fecha ? nullptr : recuerdos_.busca(clave, h);
                    if (p || d || r) {
                        if (enMensaje_) ++segmentosMensaje_;
                        if (p) ponParte(*p);
                        else if (d) aplica(*d);
                        else aplica(*r);
                        i = f.terminado ? f.fin + 1 : f.fin;
                        continue;
                    }
                }
            }
            const size_t siguiente = s_.lee(t, i, sv_);
            if (!s_.terminado() && !fin) return i;
            segmento();
            i = siguiente;
        }
    }

    // The end of the text: a message or an interchange left open means the text was cut.
    void termina()
    {
        cierraMensaje();
        if (enMensaje_) sinUNT();
        if (vioUNB_ && !vioUNZ_) throw EdifactError(QStringLiteral("El intercambio EDIFACT está incompleto: falta el segmento UNZ."));
    }

    bool vioUNB() const { return vioUNB_; }
    Juego juego() const { return juego_; }
    const QByteArray& nombreJuego() const { return nombreJuego_; }

private:
    enum class Parte { Ninguna, Consignatario, Aduana, Transportista, OrdenOrigen, OrdenConsignatario };

    QString texto(std::string_view b) const
    {
        switch (juego_) {
        case Juego::Latin1: return deLatin1(b);
        case Juego::Utf8: return QString::fromUtf8(b.data(), qsizetype(b.size()));
        case Juego::Otro: return decoder_.decode(QByteArrayView(b.data(), qsizetype(b.size())));
        }
        return {};
    }

    [[noreturn]] void falta(size_t e, std::optional<size_t> c = std::nullopt) const
    {
        const QString tag = deLatin1(s_.etiqueta());
        if (c)
            throw EdifactError(QStringLiteral("Falta el componente %1 del elemento %2 en el segmento %3.")
                                   .arg(*c + 1).arg(e).arg(tag));
        throw EdifactError(QStringLiteral("Falta el elemento %1 en el segmento %2.").arg(e).arg(tag));
    }
    [[noreturn]] void noNumero(std::string_view v) const
    {
        throw EdifactError(QStringLiteral("El valor '%1' del segmento %2 no es un número.")
                               .arg(muestra(texto(v)), deLatin1(s_.etiqueta())));
    }

    std::string_view comp(size_t e, size_t c) const
    {
        if (!s_.tieneElemento(e)) falta(e);
        auto v = s_.componente(e, c);
        if (!v) falta(e, c);
        return *v;
    }
    // A text of one object: from the shared blocks when it is Latin-1, not empty and short.
    QString unico(std::string_view b)
    {
        if (juego_ == Juego::Latin1 && !b.empty() && b.size() <= size_t(BloqueTextos::LargoMaximo))
            return bloques_.deLatin1(b);
        return texto(b);
    }
    // Whether the bytes read as the text, without building it.
    bool igualA(std::string_view b, const QString& t) const
    {
        if (juego_ == Juego::Latin1) return QLatin1String(b.data(), qsizetype(b.size())) == t;
        return texto(b) == t;
    }
    QString compTexto(size_t e, size_t c) { return unico(comp(e, c)); }
    std::string_view enteroBytes(size_t e) const
    {
        auto v = s_.entero(e);
        if (!v) falta(e);
        return *v;
    }
    QString enteroTexto(size_t e) { return unico(enteroBytes(e)); }
    QString enteroComunOpc(size_t e)
    {
        auto v = s_.entero(e);
        return v ? comun(*v) : QString();
    }
    QString compComun(size_t e, size_t c) { return comun(comp(e, c)); }
    QString compComunOpc(size_t e, size_t c)
    {
        auto v = s_.componente(e, c);
        return v ? comun(*v) : QString();
    }

    // Texts that repeat from message to message (parties, contacts, kinds of package) are
    // decoded once and shared by every object that holds them.
    struct HashBytes {
        using is_transparent = void;
        size_t operator()(std::string_view v) const { return std::hash<std::string_view>()(v); }
    };
    using Tabla = std::unordered_map<std::string, QString, HashBytes, std::equal_to<>>;
    static constexpr size_t kTablaMaxima = 32768;
    // Keys made to collide could otherwise make every look-up walk the whole table.
    static constexpr size_t kCadenaMaxima = 16;

    template <class Mapa, class Clave, class Valor>
    static void guarda(Mapa& tabla, const Clave& clave, const Valor& valor)
    {
        if (tabla.size() >= kTablaMaxima) tabla.clear();
        if (tabla.bucket_count() > 0 && tabla.bucket_size(tabla.bucket(clave)) >= kCadenaMaxima) return;
        tabla.emplace(clave, valor);
    }

    template <class Decodifica>
    QString deTabla(Tabla& tabla, std::string_view clave, Decodifica decodifica)
    {
        if (clave.empty()) return QString();
        if (auto it = tabla.find(clave); it != tabla.end()) return it->second;
        QString v = decodifica();
        if (clave.size() <= 256) guarda(tabla, std::string(clave), v);
        return v;
    }
    // The latest texts sit in a small direct-mapped cache in front of the table: the same
    // kinds of package and message type come back segment after segment.
    QString comun(std::string_view v)
    {
        if (v.empty()) return QString();
        Reciente& r = recientes_[(v.size() * 31 + uint8_t(v.front()) * 7 + uint8_t(v.back())) % std::size(recientes_)];
        if (r.clave == v) return r.valor;
        r.valor = deTabla(comunes_, v, [&] { return texto(v); });
        r.clave.assign(v);
        return r.valor;
    }
    int numero(std::string_view v) const
    {
        auto n = aEntero(v);
        if (!n) noNumero(v);
        return *n;
    }
    // Components joined by line breaks, trimmed.
    QString textoCompuesto(size_t e)
    {
        if (!s_.tieneElemento(e)) return QString();
        if (e == s_.elementos()) return QString();
        const auto decodifica = [&] {
            QString r;
            for (size_t c = 0; c < s_.componentes(e); ++c) {
                if (c) r += QLatin1String("\r\n");
                r += texto(s_.componenteReal(e, c));
            }
            return r.trimmed();
        };
        // With release characters the joined bytes no longer tell where the components end.
        if (s_.escapado()) return decodifica();
        return deTabla(compuestos_, *s_.entero(e), decodifica);
    }

    TEDIFACT_IFCSUM_Orden* orden()
    {
        if (!msg_ || orden_ < 0) return nullptr;
        return &msg_->Ordenes[size_t(orden_)];
    }
    TEDIFACT_IFCSUM_Empresa* empresa()
    {
        if (!msg_) return nullptr;
        switch (empresa_) {
        case Parte::Ninguna: return nullptr;
        case Parte::Consignatario: return &msg_->Consignatario;
        case Parte::Aduana: return &msg_->Aduana;
        case Parte::Transportista: return &msg_->Transportista;
        case Parte::OrdenOrigen: return &msg_->Ordenes[empresaOrden_].Origen;
        case Parte::OrdenConsignatario: return &msg_->Ordenes[empresaOrden_].Consignatario;
        }
        return nullptr;
    }
    TEDIFACT_IFCSUM_Contacto* contacto()
    {
        auto* e = empresa();
        if (!e || contacto_ < 0) return nullptr;
        return &e->cambiaContactos()[size_t(contacto_)];
    }

    static constexpr uint32_t tag(std::string_view t)
    {
        return uint32_t(uint8_t(t[0])) << 16 | uint32_t(uint8_t(t[1])) << 8 | uint8_t(t[2]);
    }

    void segmento()
    {
        const std::string_view et = s_.etiqueta();
        // UNT counts every segment of its message, UNH and UNT included, whatever they are.
        if (enMensaje_) ++segmentosMensaje_;
        if (et.size() != 3 || s_.componentes(0) != 1) return;
        switch (tag(et)) {
        case tag("UNB"): unb(); break;
        case tag("UNG"): ++grupos_; break;
        case tag("UNH"): unh(); break;
        case tag("UNT"): unt(); break;
        case tag("UNZ"): unz(); break;
        case tag("BGM"): if (msg_) bgm(); break;
        case tag("FTX"): if (msg_) ftx(); break;
        case tag("RFF"): rff(); break;
        case tag("DTM"): if (msg_) dtm(); break;
        case tag("TDT"): if (msg_) tdt(); break;
        case tag("MEA"): if (msg_) mea(); break;
        case tag("NAD"): if (msg_) nad(); break;
        case tag("CTA"): cta(); break;
        case tag("COM"): com(); break;
        case tag("CNI"): cni(); break;
        case tag("TPL"): tpl(); break;
        case tag("CUX"): cux(); break;
        case tag("MOA"): moa(); break;
        case tag("LOC"): loc(); break;
        case tag("GID"): gid(); break;
        case tag("DIM"): dim(); break;
        default: break;
        }
    }

    void unb()
    {
        vioUNB_ = true;
        vioUNZ_ = false;
        mensajes_ = 0;
        grupos_ = 0;
        if (!juegoFijo_) eligeJuego(comp(1, 0));
        ic_.Procedencia = enteroTexto(2);
        ic_.Destino = enteroTexto(3);
        const std::string_view f = comp(4, 0);
        const std::string_view h = comp(4, 1);
        const QString ft = deLatin1(f), ht = deLatin1(h);
        QDate fecha;
        if (todoDigitos(ft) && ft.size() == 6)
            fecha = QDate(2000 + ft.left(2).toInt(), ft.mid(2, 2).toInt(), ft.mid(4, 2).toInt());
        else if (todoDigitos(ft) && ft.size() == 8) // syntax version 4 writes the century too
            fecha = QDate(ft.left(4).toInt(), ft.mid(4, 2).toInt(), ft.mid(6, 2).toInt());
        if (!fecha.isValid())
            throw EdifactError(QStringLiteral("Fecha '%1' no válida en el segmento UNB.").arg(muestra(ft)));
        QTime hora;
        if (todoDigitos(ht) && ht.size() == 4) hora = QTime(ht.left(2).toInt(), ht.mid(2, 2).toInt());
        if (!hora.isValid())
            throw EdifactError(QStringLiteral("Hora '%1' no válida en el segmento UNB.").arg(muestra(ht)));
        ic_.FechaHora = relojLocal(fecha, hora);
        ic_.ICR = enteroTexto(5);
    }

    void eligeJuego(std::string_view nombre)
    {
        std::string n(recorta(nombre));
        for (char& c : n) c = char(std::toupper(uint8_t(c)));
        nombreJuego_ = QByteArray(n.data(), qsizetype(n.size()));
        comunes_.clear();
        compuestos_.clear();
        partes_.clear();
        recuerdos_.clear();
        fechasLeidas_.clear();
        for (Reciente& r : recientes_) r = Reciente();
        if (n == "UNOA" || n == "UNOB" || n == "UNOC") {
            juego_ = Juego::Latin1;
            return;
        }
        if (n == "UNOW" || n == "UNOY") {
            juego_ = Juego::Utf8;
            return;
        }
        if (const char* iso = isoDe(n)) {
            decoder_ = QStringDecoder(iso);
            if (decoder_.isValid()) {
                juego_ = Juego::Otro;
                return;
            }
        }
        throw EdifactError(QStringLiteral("Juego de caracteres %1 no admitido.").arg(muestra(deLatin1(n))));
    }

    // Each message, consignment and contact costs far more memory than its few bytes of
    // text: their number is bounded so that a hostile file cannot exhaust memory.
    void cuentaObjeto()
    {
        if (++objetos_ > TVelEDIFACT::ObjetosMaximos)
            throw EdifactError(QStringLiteral("El intercambio EDIFACT tiene más de %1 mensajes, envíos y contactos.")
                                   .arg(TVelEDIFACT::ObjetosMaximos));
    }

    void unh()
    {
        if (enMensaje_) sinUNT();
        QString tipo = compComun(2, 0);
        if (tipo != QLatin1String("IFCSUM"))
            throw EdifactError(QStringLiteral("Tipo de mensaje %1 no reconocido.").arg(muestra(tipo)));
        cuentaObjeto();
        cierraMensaje();
        auto& m = ic_.Anade<TEDIFACT_IFCSUM>();
        m.Ordenes.reserve(ordenesPrevias_); // messages of one interchange tend to be alike
        msg_ = &m;
        orden_ = -1;
        empresa_ = Parte::Ninguna;
        contacto_ = -1;
        m.TEDIFACT_Mensaje::Tipo = std::move(tipo);
        m.Version = compComun(2, 1);
        m.Publicacion = compComun(2, 2);
        m.Agencia = compComun(2, 3);
        m.NumeroControl = enteroTexto(1);
        enMensaje_ = true;
        segmentosMensaje_ = 1;
        ++mensajes_;
    }

    // The message's trailer: its segment count and reference must be the message's, or the
    // message was cut or joined to another.
    void unt()
    {
        if (!enMensaje_) throw EdifactError(QStringLiteral("Hay un segmento UNT fuera de un mensaje."));
        const int n = numero(enteroBytes(1));
        const std::string_view referencia = enteroBytes(2);
        if (!igualA(referencia, msg_->NumeroControl))
            throw EdifactError(QStringLiteral("El segmento UNT cierra el mensaje %1, pero el mensaje abierto es el %2.")
                                   .arg(muestra(texto(referencia)), muestra(msg_->NumeroControl)));
        if (n != segmentosMensaje_)
            throw EdifactError(QStringLiteral("El segmento UNT del mensaje %1 indica %2 segmentos, pero el mensaje tiene %3: "
                                              "está incompleto o dañado.")
                                   .arg(muestra(texto(referencia))).arg(n).arg(segmentosMensaje_));
        enMensaje_ = false;
        cierraMensaje();
        msg_ = nullptr;
        orden_ = -1;
        empresa_ = Parte::Ninguna;
        contacto_ = -1;
    }

    // The interchange's trailer: its count of messages (of groups, when there are groups) and
    // its reference must be the interchange's.
    void unz()
    {
        if (enMensaje_) sinUNT();
        const int n = numero(enteroBytes(1));
        const int hay = grupos_ > 0 ? grupos_ : mensajes_;
        if (n != hay)
            throw EdifactError(QStringLiteral("El segmento UNZ indica %1 %2, pero el intercambio tiene %3: está incompleto o dañado.")
                                   .arg(n).arg(grupos_ > 0 ? QStringLiteral("grupos") : QStringLiteral("mensajes")).arg(hay));
        const QString referencia = enteroTexto(2);
        if (referencia != ic_.ICR)
            throw EdifactError(QStringLiteral("El segmento UNZ cierra el intercambio %1, pero el intercambio es el %2.")
                                   .arg(muestra(referencia), muestra(ic_.ICR)));
        vioUNZ_ = true;
    }

    [[noreturn]] void sinUNT() const
    {
        throw EdifactError(QStringLiteral("El intercambio EDIFACT está incompleto: el mensaje %1 no termina con un segmento UNT.")
                               .arg(muestra(msg_ ? msg_->NumeroControl : QString())));
    }

    void bgm()
    {
        if (numero(enteroBytes(1)) == 630) msg_->Tipo = TIFCSUMTipoMensaje::ifcsumNotificacionEnvio;
        msg_->ID = enteroTexto(2);
        switch (numero(enteroBytes(3))) {
        case 1: msg_->Funcion = TIFCSUMFuncionMensaje::ifcsumCancel; break;
        case 5: msg_->Funcion = TIFCSUMFuncionMensaje::ifcsumReplace; break;
        case 9: msg_->Funcion = TIFCSUMFuncionMensaje::ifcsumOriginal; break;
        default: break;
        }
    }

    void ftx()
    {
        if (enteroBytes(1) == "SIN" && s_.tieneElemento(4)) msg_->InstruccionesEspeciales = textoCompuesto(4);
    }

    void rff()
    {
        const std::string_view q = comp(1, 0);
        if (q == "AAJ") {
            if (msg_) msg_->SIDOriginal = compTexto(1, 1);
        } else if (q == "ON") {
            if (auto* o = orden()) o->ReferenciaCliente = compTexto(1, 1);
        }
    }

    // A DTM value: the same text always gives the same date, so each one is worked out once
    // (local time conversions are slow).
    QDateTime fechaHora(std::string_view valor, std::string_view formato)
    {
        const bool cabe = formato == "203" && valor.size() == 12
                       && std::all_of(valor.begin(), valor.end(), [](char c) { return c >= '0' && c <= '9'; });
        const uint64_t h = cabe ? resumen(valor) : 0;
        if (cabe)
            if (const QDateTime* f = fechas_.busca(valor, h)) return *f;
        QDateTime r = TVelEDIFACT::LeeFechaHora(texto(valor), texto(formato));
        if (cabe) fechas_.guarda(valor, h, r);
        return r;
    }

    // The current message is complete: its list of consignments keeps no spare room.
    void cierraMensaje()
    {
        if (!msg_) return;
        ordenesPrevias_ = std::min<size_t>(msg_->Ordenes.size(), 1000);
        if (msg_->Ordenes.capacity() > msg_->Ordenes.size()) msg_->Ordenes.shrink_to_fit();
    }

    // What a DTM gave, kept apart from the other kinds: there are many more dates than other
    // values, and small entries keep their table in cache.
    struct FechaLeida {
        enum Clase : uint8_t { Fecha, Salida, Llegada };
        Clase clase = Fecha;
        QDateTime fecha;
    };
    // What a segment of the kinds below gave: the same bytes give it again.
    struct Recuerdo {
        enum Clase : uint8_t { Nada, Paquetes, Medidas, Modo, Moneda };
        Clase clase = Nada;
        bool conNumero = false, conDispositivo = false;
        int n1 = 0, n2 = 0, n3 = 0;
        TextoRepartido t1, t2, t3;
    };
    static bool memorable(uint32_t et)
    {
        return et == tag("GID") || et == tag("DIM") || et == tag("TPL") || et == tag("CUX");
    }
    void recuerda(Recuerdo r) { recuerdos_.guarda(s_.bruto(), resumen(s_.bruto()), std::move(r)); }
    // Gives a segment's values to the current objects as its handler below does.
    void aplica(const FechaLeida& d)
    {
        if (d.clase == FechaLeida::Fecha) {
            msg_->FechaHora = d.fecha;
            return;
        }
        auto* o = orden();
        if (!o) return;
        if (d.clase == FechaLeida::Salida) o->FechaHoraSalida = d.fecha;
        else o->FechaHoraLlegada = d.fecha;
    }
    void aplica(const Recuerdo& r)
    {
        auto* o = orden();
        if (!o) return;
        switch (r.clase) {
        case Recuerdo::Paquetes:
            if (r.conNumero) o->Paquetes = r.n1;
            copia(o->TipoPaquetesID, r.t1);
            copia(o->TipoPaquetesTexto, r.t2);
            if (r.conDispositivo) copia(o->TipoDispositivo, r.t3);
            break;
        case Recuerdo::Medidas:
            o->Largo = r.n1;
            o->Ancho = r.n2;
            o->Alto = r.n3;
            break;
        case Recuerdo::Modo: o->ModoTransporte = r.n1; break;
        case Recuerdo::Moneda: o->Moneda = TIFCSUMMoneda::ifcsumEUR; break;
        default: break;
        }
    }

    void dtm()
    {
        const std::string_view q = comp(1, 0);
        FechaLeida d;
        if (q == "171") d.clase = FechaLeida::Fecha;
        else if (q == "186") d.clase = FechaLeida::Salida;
        else if (q == "2") d.clase = FechaLeida::Llegada;
        else return;
        if (d.clase != FechaLeida::Fecha && !orden()) return;
        d.fecha = fechaHora(comp(1, 1), comp(1, 2));
        aplica(d);
        fechasLeidas_.guarda(s_.bruto(), resumen(s_.bruto()), std::move(d));
    }

    void tdt()
    {
        numero(enteroBytes(1));
        numero(enteroBytes(3));
        if (auto e5 = s_.entero(5))
            if (auto n = aEntero(*e5)) msg_->TipoCamion = *n;
    }

    void mea()
    {
        const std::string_view unidad = comp(3, 0);
        const std::string_view valor = comp(3, 1);
        const double kg = aDecimal(valor, decimal_).value_or(0.0) * factorKg(recorta(unidad));
        if (auto* o = orden())
            o->Kg = kg;
        else
            msg_->Kg = kg;
    }

    void nad()
    {
        const std::string_view q = enteroBytes(1);
        Parte tipo;
        if (q == "CZ") tipo = Parte::Consignatario;
        else if (q == "CM") tipo = Parte::Aduana;
        else if (q == "CA") tipo = Parte::Transportista;
        else if (q == "SF") tipo = Parte::OrdenOrigen;
        else if (q == "CN") tipo = Parte::OrdenConsignatario;
        else return;
        if (deOrden(tipo) && orden_ < 0) return ponParte({tipo, {}});
        // The same party comes back segment after segment: its fields are read once.
        ParteLeida leida{tipo, leeParte()};
        ponParte(leida);
        const std::string_view clave = s_.bruto();
        partes_.guarda(clave, resumen(clave), std::move(leida));
    }

    static bool deOrden(Parte p) { return p == Parte::OrdenOrigen || p == Parte::OrdenConsignatario; }

    struct ParteLeida {
        Parte tipo;
        TEDIFACT_IFCSUM_Empresa datos; // no contacts nor dock: those come in segments of their own
    };

    // Makes the party current and fills it. A party of the consignment before its CNI has
    // nothing to fill: later contacts and docks are dropped too.
    void ponParte(const ParteLeida& p)
    {
        contacto_ = -1;
        if (deOrden(p.tipo) && orden_ < 0) {
            empresa_ = Parte::Ninguna;
            return;
        }
        empresa_ = p.tipo;
        if (deOrden(p.tipo)) empresaOrden_ = size_t(orden_);
        TEDIFACT_IFCSUM_Empresa* e = empresa();
        // A party named again keeps the contacts and dock read for it so far.
        if (e->Contactos().empty() && e->MuelleCarga().isEmpty()) {
            *e = p.datos;
            return;
        }
        const TEDIFACT_IFCSUM_Empresa& d = p.datos;
        e->setCodigo(d.Codigo());
        e->setNombre(d.Nombre());
        e->setDireccion(d.Direccion());
        e->setCiudad(d.Ciudad());
        e->setCodigoPostal(d.CodigoPostal());
        e->setPais(d.Pais());
    }
    TEDIFACT_IFCSUM_Empresa leeParte()
    {
        TEDIFACT_IFCSUM_Empresa e;
        e.setCodigo(compComunOpc(2, 0));
        e.setNombre(enteroComunOpc(4));
        e.setDireccion(textoCompuesto(5));
        e.setCiudad(enteroComunOpc(6));
        e.setCodigoPostal(enteroComunOpc(8));
        e.setPais(enteroComunOpc(9));
        return e;
    }

    void cta()
    {
        auto* e = empresa();
        if (!e) return;
        cuentaObjeto();
        TEDIFACT_IFCSUM_Contacto c;
        if (enteroBytes(1) == "IC") c.Funcion = TIFCSUMFuncionContacto::ifcsumInformador;
        c.ID = compComun(2, 0);
        c.Nombre = compComunOpc(2, 1);
        auto& contactos = e->cambiaContactos();
        contactos.push_back(std::move(c));
        contacto_ = int(contactos.size()) - 1;
    }

    void com()
    {
        auto* c = contacto();
        if (!c) return;
        const std::string_view tipo = comp(1, 1);
        QString* campo = tipo == "TE" ? &c->Telefono
                       : tipo == "FX" ? &c->Fax
                       : tipo == "TX" ? &c->Telex
                       : tipo == "EM" ? &c->Email
                                      : nullptr;
        if (campo) *campo = compTexto(1, 0);
    }

    void cni()
    {
        if (!msg_) return;
        cuentaObjeto();
        const int secuencia = numero(enteroBytes(1));
        QString lote = compTexto(2, 0);
        auto& o = msg_->Ordenes.emplace_back();
        o.Secuencia = secuencia;
        o.OrdenLote = std::move(lote);
        if (auto c1 = s_.componente(2, 1); c1 && *c1 == "9") o.Estado = TIFCSUMEstadoDocumento::ifcsumImprimir;
        orden_ = int(msg_->Ordenes.size()) - 1;
    }

    void tpl()
    {
        auto* o = orden();
        if (!o) return;
        Recuerdo r{Recuerdo::Modo};
        o->ModoTransporte = r.n1 = numero(enteroBytes(1));
        recuerda(std::move(r));
    }

    void cux()
    {
        auto* o = orden();
        if (!o) return;
        Recuerdo r;
        if (comp(1, 0) == "2" && comp(1, 1) == "EUR") {
            o->Moneda = TIFCSUMMoneda::ifcsumEUR;
            r.clase = Recuerdo::Moneda;
        }
        recuerda(std::move(r));
    }

    void moa()
    {
        auto* o = orden();
        if (!o || comp(1, 0) != "104") return;
        const std::string_view v = comp(1, 1);
        auto imp = aImporte(v, decimal_);
        if (!imp)
            throw EdifactError(QStringLiteral("El importe '%1' del segmento MOA no es válido.").arg(muestra(texto(v))));
        o->Importe = *imp;
    }

    void loc()
    {
        auto* e = empresa();
        if (!e) return;
        if (enteroBytes(1) == "141") e->setMuelleCarga(compComun(2, 0));
    }

    void gid()
    {
        auto* o = orden();
        if (!o) return;
        Recuerdo r{Recuerdo::Paquetes};
        if (auto n = aEntero(comp(2, 0))) {
            o->Paquetes = r.n1 = *n;
            r.conNumero = true;
        }
        r.t1 = compComun(2, 1);
        copia(o->TipoPaquetesID, r.t1);
        r.t2 = compComunOpc(2, 4);
        copia(o->TipoPaquetesTexto, r.t2);
        if (s_.tieneElemento(3) && !(s_.elementos() == 3 || s_.elementoVacio(3))) {
            r.t3 = compComun(3, 1);
            r.conDispositivo = true;
            copia(o->TipoDispositivo, r.t3);
        }
        recuerda(std::move(r));
    }

    void dim()
    {
        auto* o = orden();
        if (!o) return;
        if (enteroBytes(1) != "1" || comp(2, 0) != "CMT") return recuerda(Recuerdo());
        Recuerdo r{Recuerdo::Medidas};
        o->Largo = r.n1 = aEntero(comp(2, 1)).value_or(0);
        o->Ancho = r.n2 = aEntero(comp(2, 2)).value_or(0);
        o->Alto = r.n3 = aEntero(comp(2, 3)).value_or(0);
        recuerda(std::move(r));
    }

    TEDIFACT_Intercambio& ic_;
    const char decimal_;
    const std::optional<Juego> juegoFijo_;
    const Especiales sv_;
    Juego juego_ = Juego::Latin1;
    mutable QStringDecoder decoder_;
    QByteArray nombreJuego_;
    bool vioUNB_ = false;
    bool vioUNZ_ = false;
    bool enMensaje_ = false;
    int segmentosMensaje_ = 0;
    int mensajes_ = 0;
    int grupos_ = 0;
    Segmento s_;
    Tabla comunes_, compuestos_;
    struct Reciente {
        std::string clave;
        QString valor;
    };
    Reciente recientes_[64];
    BloqueTextos bloques_;
    TablaBytes<ParteLeida> partes_;
    TablaBytes<Recuerdo> recuerdos_;
    TablaBytes<FechaLeida> fechasLeidas_;
    TablaBytes<QDateTime> fechas_;
    TEDIFACT_IFCSUM* msg_ = nullptr;
    int orden_ = -1;
    Parte empresa_ = Parte::Ninguna;
    size_t empresaOrden_ = 0;
    int contacto_ = -1;
    int objetos_ = 0;
    size_t ordenesPrevias_ = 0;
};

// Latin-1 text for a character outside ISO 8859-1: a plain form of the common ones, the base
// letter of an accented one, else "?" (escaped on writing like any other release character).
QString representable(QChar ch)
{
    switch (ch.unicode()) {
    case 0x20AC: return QStringLiteral("EUR");
    case 0x0141: return QStringLiteral("L");
    case 0x0142: return QStringLiteral("l");
    case 0x0110: return QStringLiteral("D");
    case 0x0111: return QStringLiteral("d");
    case 0x0152: return QStringLiteral("OE");
    case 0x0153: return QStringLiteral("oe");
    case 0x0131: return QStringLiteral("i");
    case 0x2018: case 0x2019: return QStringLiteral("'");
    case 0x201C: case 0x201D: return QStringLiteral("\"");
    case 0x2013: case 0x2014: return QStringLiteral("-");
    case 0x2026: return QStringLiteral("...");
    default: break;
    }
    const QString d = QString(ch).normalized(QString::NormalizationForm_KD);
    if (!d.isEmpty() && d.at(0).unicode() >= 0x20 && d.at(0).unicode() <= 0xFF && d.at(0).unicode() != 0x7F)
        return QString(d.at(0));
    return QStringLiteral("?");
}

void anadeEscapado(QString& out, QChar ch)
{
    const char16_t u = ch.unicode();
    if (u == kCompuesto || u == kDato || u == kEscape || u == kSegmento) {
        out += QLatin1Char(kEscape);
        out += ch;
    } else {
        out += ch;
    }
}

// Every text written goes through here: release character before each service character
// (the release character included), control characters as blanks, and only ISO 8859-1.
QString escapa(const QString& texto)
{
    const auto limpio = [](QChar ch) {
        const char16_t u = ch.unicode();
        return u >= 0x20 && u <= 0xFF && !(u >= 0x7F && u <= 0x9F) && u != kCompuesto && u != kDato
            && u != kEscape && u != kSegmento;
    };
    if (std::all_of(texto.begin(), texto.end(), limpio)) return texto; // most texts: shared, no copy
    QString out;
    out.reserve(texto.size() + 8);
    for (QChar ch : texto) {
        const char16_t u = ch.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            out += QLatin1Char(' ');
        else if (u > 0xFF) {
            if (ch.isSurrogate()) {
                if (ch.isHighSurrogate()) anadeEscapado(out, QLatin1Char('?'));
                continue;
            }
            for (QChar r : representable(ch)) anadeEscapado(out, r);
        } else
            anadeEscapado(out, ch);
    }
    return out;
}

QString compuesto(std::initializer_list<QString> componentes)
{
    QString r;
    bool primero = true;
    for (const QString& c : componentes) {
        if (!primero) r += QLatin1Char(kCompuesto);
        primero = false;
        r += escapa(c);
    }
    return r;
}

// A party identification as it was read (the whole element, "CLI01:ZZ" with its code
// qualifier): written back as the composite it is, each component escaped.
QString identificacion(const QString& texto)
{
    QString r;
    const QStringList partes = texto.split(QLatin1Char(kCompuesto));
    for (qsizetype i = 0; i < partes.size(); ++i) {
        if (i) r += QLatin1Char(kCompuesto);
        r += escapa(partes[i]);
    }
    return r;
}

EdifactError demasiadoGrande()
{
    return EdifactError(QStringLiteral("El mensaje EDIFACT supera el tamaño máximo de %1 MB.")
                            .arg(TVelEDIFACT::TamanoMaximo / (1024 * 1024)));
}

EdifactError sinUNB()
{
    return EdifactError(QStringLiteral("El texto no es un intercambio EDIFACT: falta el segmento UNB."));
}

// The bytes of a device read and not yet used. Grown without filling (every byte is read
// over), and what is used is dropped from the front.
class BytesPendientes {
public:
    std::string_view vista() const { return std::string_view(d_.get(), n_); }
    size_t size() const { return n_; }
    void descarta(size_t k)
    {
        // Nothing held (no block yet) or nothing dropped: no move, no null pointer handed on.
        if (k == 0) return;
        if (k < n_) std::memmove(d_.get(), d_.get() + k, n_ - k);
        n_ -= std::min(k, n_);
    }
    // Room for `extra` more bytes after the ones held.
    char* amplia(size_t extra)
    {
        if (n_ + extra > capacidad_) {
            const size_t capacidad = std::max(n_ + extra, capacidad_ * 2);
            std::unique_ptr<char[]> nuevo(new char[capacidad]);
            if (n_) std::memcpy(nuevo.get(), d_.get(), n_);
            d_ = std::move(nuevo);
            capacidad_ = capacidad;
        }
        return d_.get() + n_;
    }
    void anade(size_t k) { n_ += k; }

private:
    std::unique_ptr<char[]> d_;
    size_t n_ = 0, capacidad_ = 0;
};

bool soloBlancos(std::string_view t)
{
    return std::all_of(t.begin(), t.end(), [](char c) { return c == ' ' || c == '\t' || esSalto(c); });
}

QString horaToTexto(const QDateTime& dt) { return dt.isValid() ? dt.time().toString(QStringLiteral("HHmm")) : QString(); }

} // namespace

TVelEDIFACT::TVelEDIFACT() = default;

void TVelEDIFACT::setMensajeTexto(const QString& texto)
{
    juegoTexto_.clear();
    mensajeTexto_ = texto;
    mensajeDatos_.clear();
    entradaEnBytes_ = false;
}

void TVelEDIFACT::setMensajeDatos(const QByteArray& datos)
{
    juegoTexto_.clear();
    mensajeDatos_ = datos;
    mensajeTexto_.clear();
    entradaEnBytes_ = true;
}

QByteArray TVelEDIFACT::MensajeDatos() const
{
    if (entradaEnBytes_) return mensajeDatos_;
    return mensajeTexto_.toLatin1();
}

void TVelEDIFACT::ProcesaMensaje()
{
    if (!edifact_) throw EdifactError(QStringLiteral("No se ha indicado el intercambio EDIFACT que rellenar."));

    std::optional<Juego> juegoFijo;
    QByteArray bytes;
    if (entradaEnBytes_) {
        bytes = mensajeDatos_;
    } else {
        // Text already decoded: parse it in a lossless encoding and ignore the UNB character set.
        bool latin1 = true;
        for (QChar c : mensajeTexto_)
            if (c.unicode() > 0xFF) { latin1 = false; break; }
        bytes = latin1 ? mensajeTexto_.toLatin1() : mensajeTexto_.toUtf8();
        juegoFijo = latin1 ? Juego::Latin1 : Juego::Utf8;
    }
    if (bytes.size() > TamanoMaximo) throw demasiadoGrande();

    std::string_view texto(bytes.constData(), size_t(bytes.size()));
    texto.remove_prefix(*leeCabecera(texto, true));

    Lector lector(*edifact_, separadorDatoCompuesto_, separadorDato_, separadorDecimal_, caracterEscape_,
                  separadorSegmento_, juegoFijo);
    lector.lee(texto);

    if (!lector.vioUNB() && !soloBlancos(texto)) throw sinUNB();

    if (entradaEnBytes_) {
        // The text form of the received bytes is decoded like the data when first asked for.
        switch (lector.juego()) {
        case Juego::Latin1: juegoTexto_ = "ISO-8859-1"; break;
        case Juego::Utf8: juegoTexto_ = "UTF-8"; break;
        case Juego::Otro: juegoTexto_ = isoDe(lector.nombreJuego().toStdString()); break;
        }
    }
}

std::optional<size_t> TVelEDIFACT::leeCabecera(std::string_view texto, bool fin)
{
    size_t i = texto.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    while (i < texto.size() && esSalto(texto[i])) ++i;
    // Until the text is long enough to tell, a byte-order mark or UNA may be cut short.
    if (!fin && texto.size() - i < 9) return std::nullopt;
    texto.remove_prefix(i);

    separadorDatoCompuesto_ = ':';
    separadorDato_ = '+';
    separadorDecimal_ = '.';
    caracterEscape_ = '?';
    separadorSegmento_ = '\'';
    if (texto.substr(0, 3) == "UNA") {
        if (texto.size() < 9) throw EdifactError(QStringLiteral("El segmento UNA está incompleto."));
        separadorDatoCompuesto_ = texto[3];
        separadorDato_ = texto[4];
        separadorDecimal_ = texto[5];
        caracterEscape_ = texto[6];
        separadorSegmento_ = texto[8];
        i += 9;
    }
    return i;
}

void TVelEDIFACT::ProcesaFichero(const QString& ruta)
{
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        mensajeTexto_.clear();
        juegoTexto_.clear();
        mensajeDatos_.clear();
        entradaEnBytes_ = true;
        throw EdifactError(QStringLiteral("No se puede leer el fichero EDI %1: %2").arg(ruta, f.errorString()));
    }
    ProcesaDispositivo(f);
}

void TVelEDIFACT::ProcesaDispositivo(QIODevice& dispositivo, qsizetype trozo)
{
    // Nothing of the input is kept: the text and bytes of the last input are dropped.
    mensajeTexto_.clear();
    juegoTexto_.clear();
    mensajeDatos_.clear();
    entradaEnBytes_ = true;
    if (!edifact_) throw EdifactError(QStringLiteral("No se ha indicado el intercambio EDIFACT que rellenar."));
    const auto errorLectura = [&] {
        return EdifactError(QStringLiteral("No se puede leer el intercambio EDIFACT: %1").arg(dispositivo.errorString()));
    };
    if (!dispositivo.isReadable()) throw errorLectura();
    if (!dispositivo.isSequential() && dispositivo.size() - dispositivo.pos() > TamanoMaximo) throw demasiadoGrande();
    trozo = std::max<qsizetype>(trozo, 1);

    BytesPendientes datos; // bytes read and not yet used: the start of a segment, then a new chunk
    size_t usados = 0;
    qint64 total = 0;
    bool fin = false;
    const auto leeTrozo = [&] {
        datos.descarta(usados);
        usados = 0;
        // A segment longer than a chunk is read in ever larger steps, so that it is split only
        // a few times; one byte past the limit tells an oversized input.
        const qint64 pide = std::min<qint64>(std::max<qint64>(trozo, qint64(datos.size())), TamanoMaximo + 1 - total);
        char* destino = datos.amplia(size_t(pide));
        qint64 leidos = dispositivo.read(destino, pide);
        while (leidos == 0 && dispositivo.isSequential() && dispositivo.waitForReadyRead(-1))
            leidos = dispositivo.read(destino, pide);
        if (leidos < 0) throw errorLectura();
        datos.anade(size_t(leidos));
        total += leidos;
        if (total > TamanoMaximo) throw demasiadoGrande();
        fin = leidos == 0;
    };

    std::optional<size_t> cabecera;
    do {
        leeTrozo();
        cabecera = leeCabecera(datos.vista(), fin);
    } while (!cabecera);
    usados = *cabecera;

    Lector lector(*edifact_, separadorDatoCompuesto_, separadorDato_, separadorDecimal_, caracterEscape_,
                  separadorSegmento_, std::nullopt);
    bool contenido = false;
    for (;;) {
        const std::string_view resto = datos.vista().substr(usados);
        if (!contenido) contenido = !soloBlancos(resto);
        usados += lector.leeTrozo(resto, fin);
        if (fin) break;
        leeTrozo();
    }
    lector.termina();
    if (!lector.vioUNB() && contenido) throw sinUNB();
}

const QString& TVelEDIFACT::MensajeTexto() const
{
    if (!juegoTexto_.isEmpty()) {
        mensajeTexto_ = juegoTexto_ == "ISO-8859-1" ? QString::fromLatin1(mensajeDatos_)
                      : juegoTexto_ == "UTF-8"      ? QString::fromUtf8(mensajeDatos_)
                                                    : QStringDecoder(juegoTexto_.constData()).decode(mensajeDatos_);
        juegoTexto_.clear();
    }
    return mensajeTexto_;
}

QDateTime TVelEDIFACT::LeeFechaHora(const QString& texto, const QString& formato)
{
    if (formato != QLatin1String("203"))
        throw EdifactError(QStringLiteral("Formato de fecha y hora %1 desconocido.").arg(muestra(formato)));
    QDateTime r;
    if (texto.size() == 12 && todoDigitos(texto)) {
        const QDate d(texto.left(4).toInt(), texto.mid(4, 2).toInt(), texto.mid(6, 2).toInt());
        const QTime h(texto.mid(8, 2).toInt(), texto.mid(10, 2).toInt());
        if (d.isValid() && h.isValid()) r = relojLocal(d, h);
    }
    if (!r.isValid())
        throw EdifactError(QStringLiteral("La fecha y hora '%1' no es válida (formato 203).").arg(muestra(texto)));
    return r;
}

QString TVelEDIFACT::FechaHoraToTexto(const QDateTime& fechaHora, const QString& formato)
{
    if (formato != QLatin1String("203"))
        throw EdifactError(QStringLiteral("Formato de fecha y hora %1 desconocido.").arg(muestra(formato)));
    return fechaHora.isValid() ? fechaHora.toString(QStringLiteral("yyyyMMddHHmm")) : QString();
}

QString TVelEDIFACT::FechaToTexto(const QDate& fecha)
{
    return fecha.isValid() ? fecha.toString(QStringLiteral("yyMMdd")) : QString();
}

QString TVelEDIFACT::FechaCompletaToTexto(const QDate& fecha)
{
    return fecha.isValid() ? fecha.toString(QStringLiteral("yyyyMMdd")) : QString();
}

QString TVelEDIFACT::ImporteToTexto(const Currency& importe)
{
    return QString::fromStdString(importe.toString(2));
}

void TVelEDIFACT::escribeSegmento(const QStringList& elementos)
{
    salida_ += elementos.join(QLatin1Char(kDato));
    salida_ += QLatin1Char(kSegmento);
    salida_ += QLatin1String("\r\n");
    ++segmentos_;
    if (elementos.value(0) == QLatin1String("UNH")) {
        ++mensajes_;
        inicioMensaje_ = segmentos_;
    }
}

int TVelEDIFACT::segmentosMensaje() const { return segmentos_ - inicioMensaje_ + 2; }

void TVelEDIFACT::GeneraMensajeTexto()
{
    if (!edifact_) throw EdifactError(QStringLiteral("No se ha indicado el intercambio EDIFACT que generar."));
    const TEDIFACT_Intercambio& ic = *edifact_;
    salida_.clear();
    segmentos_ = 0;
    mensajes_ = 0;
    try {
        escribeSegmento({QStringLiteral("UNB"), compuesto({QStringLiteral("UNOC"), QStringLiteral("1")}),
                         identificacion(ic.Procedencia), identificacion(ic.Destino),
                         compuesto({ic.FechaHora.isValid() ? FechaToTexto(ic.FechaHora.date()) : QString(),
                                    horaToTexto(ic.FechaHora)}),
                         escapa(ic.ICR)});
        for (const auto& m : ic.Mensajes) {
            if (auto* s = dynamic_cast<const TEDIFACT_IFTSTA*>(m.get()))
                generaIFTSTA(*s);
            else if (auto* i = dynamic_cast<const TEDIFACT_INVOIC*>(m.get()))
                generaINVOIC(*i);
            else
                throw EdifactError(QStringLiteral("Tipo de mensaje no reconocido"));
        }
        escribeSegmento({QStringLiteral("UNZ"), QString::number(mensajes_), escapa(ic.ICR)});
    } catch (...) {
        salida_.clear();
        segmentos_ = 0;
        mensajes_ = 0;
        throw;
    }
    juegoTexto_.clear();
    mensajeTexto_ = std::move(salida_);
    salida_ = QString();
    mensajeDatos_.clear();
    entradaEnBytes_ = false;
}

void TVelEDIFACT::generaIFTSTA(const TEDIFACT_IFTSTA& m)
{
    const QString d203 = QStringLiteral("203");
    const auto razon = [](int r) { return QString::number(r != 0 ? r : 310); };
    escribeSegmento({QStringLiteral("UNH"), escapa(m.NumeroControl), QStringLiteral("IFTSTA:D:98:UN")});
    escribeSegmento({QStringLiteral("BGM"), QStringLiteral("77"), escapa(m.ID), QStringLiteral("9")});
    escribeSegmento({QStringLiteral("DTM"), compuesto({QStringLiteral("137"), FechaHoraToTexto(m.FechaHora, d203), d203})});
    escribeSegmento({QStringLiteral("NAD"), QStringLiteral("MS"), identificacion(m.CodigoEnviador)});
    escribeSegmento({QStringLiteral("NAD"), QStringLiteral("MR"), identificacion(m.CodigoReceptor)});
    escribeSegmento({QStringLiteral("RFF"), compuesto({QStringLiteral("AAJ"), m.SIDOriginal})});
    if (m.Estado == TEDIFACT_IFTSTA::EstadoPorOrden) {
        for (const TEDIFACT_IFTSTA_Orden& o : m.Ordenes) {
            escribeSegmento({QStringLiteral("CNI"), QString::number(o.Secuencia), escapa(o.OrdenLote)});
            escribeSegmento({QStringLiteral("STS"), QStringLiteral("1"), QString::number(o.Estado), razon(o.EstadoRazon)});
            escribeSegmento({QStringLiteral("DTM"), compuesto({QString::number(o.ClasificadorFechaHora),
                                                               FechaHoraToTexto(o.FechaHora, d203), d203})});
        }
    } else {
        escribeSegmento({QStringLiteral("CNI"), QStringLiteral("99")});
        escribeSegmento({QStringLiteral("STS"), QStringLiteral("1"), QString::number(m.Estado), razon(m.EstadoRazon)});
    }
    escribeSegmento({QStringLiteral("UNT"), QString::number(segmentosMensaje()), escapa(m.NumeroControl)});
}

void TVelEDIFACT::generaINVOIC(const TEDIFACT_INVOIC& m)
{
    const QString d102 = QStringLiteral("102");
    const QString vacio;
    escribeSegmento({QStringLiteral("UNH"), escapa(m.NumeroControl), QStringLiteral("INVOIC:D:96A:UN")});
    escribeSegmento({QStringLiteral("BGM"), QStringLiteral("380"), escapa(m.ID), QStringLiteral("9")});
    escribeSegmento({QStringLiteral("DTM"), compuesto({QStringLiteral("3"), FechaCompletaToTexto(m.Fecha), d102})});
    escribeSegmento({QStringLiteral("NAD"), QStringLiteral("ZZ1"), escapa(m.EmpresaNIF), QStringLiteral("86"),
                     escapa(m.EmpresaRazonSocial),
                     compuesto({m.EmpresaDireccion, m.EmpresaCodigoPostal, m.EmpresaPoblacion, m.EmpresaPais})});
    escribeSegmento({QStringLiteral("NAD"), QStringLiteral("ZZ2"), escapa(m.ClienteNIF), QStringLiteral("86"),
                     escapa(m.ClienteRazonSocial),
                     compuesto({m.ClienteDireccion, m.ClienteCodigoPostal, m.ClientePoblacion, m.ClientePais})});
    escribeSegmento({QStringLiteral("TDT"), QStringLiteral("20"), vacio, vacio, vacio, vacio, vacio, vacio,
                     compuesto({vacio, vacio, vacio, m.Buque})});
    escribeSegmento({QStringLiteral("RFF"), compuesto({QStringLiteral("ACW"), m.EscalaPortuaria})});
    for (const TEDIFACT_INVOIC_Linea& l : m.Lineas) {
        escribeSegmento({QStringLiteral("LIN"), QString::number(l.Codigo), vacio});
        const QString descripcion = compuesto({vacio, vacio, vacio, l.Descripcion});
        if (!l.CodigoArticulo.isEmpty())
            escribeSegmento({QStringLiteral("IMD"), QStringLiteral("B"), escapa(l.CodigoArticulo), descripcion});
        else
            escribeSegmento({QStringLiteral("IMD"), QStringLiteral("A"), vacio, descripcion});
        escribeSegmento({QStringLiteral("QTY"), compuesto({QStringLiteral("47"), ImporteToTexto(l.Cantidad)})});
        escribeSegmento({QStringLiteral("MOA"), compuesto({QStringLiteral("203"), ImporteToTexto(l.Precio)})});
        escribeSegmento({QStringLiteral("DTM"), compuesto({QStringLiteral("ZD1"), FechaCompletaToTexto(l.FechaTransporte), d102})});
        escribeSegmento({QStringLiteral("GIR"), QStringLiteral("7"), compuesto({l.Contenedor, QStringLiteral("AAQ")})});
        escribeSegmento({QStringLiteral("GIR"), QStringLiteral("7"), compuesto({l.BL, QStringLiteral("BL")})});
        escribeSegmento({QStringLiteral("FTX"), QStringLiteral("ZD2"), vacio, compuesto({l.Movimiento, QStringLiteral("ESVLC")})});
        escribeSegmento({QStringLiteral("MOA"), compuesto({QStringLiteral("66"), ImporteToTexto(l.ImporteLinea)})});
        escribeSegmento({QStringLiteral("TAX"), QStringLiteral("7"), QStringLiteral("VAT")});
        escribeSegmento({QStringLiteral("PDC"), compuesto({QStringLiteral("1"), ImporteToTexto(l.TipoIVA)})});
    }
    escribeSegmento({QStringLiteral("UNS"), QStringLiteral("S")});
    escribeSegmento({QStringLiteral("MOA"), compuesto({QStringLiteral("339"), ImporteToTexto(m.BaseImponible)})});
    escribeSegmento({QStringLiteral("MOA"), compuesto({QStringLiteral("1"), ImporteToTexto(m.TotalIVA)})});
    escribeSegmento({QStringLiteral("MOA"), compuesto({QStringLiteral("77"), ImporteToTexto(m.Total)})});
    escribeSegmento({QStringLiteral("UNT"), QString::number(segmentosMensaje()), escapa(m.NumeroControl)});
}
