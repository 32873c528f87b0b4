// The request vocabulary, one list a function.
#include "intent_words.h"

namespace davud_band::intent::intent_words {

// Pairs applied in list order to the lowercased request before anything else is searched. Some
// remove a false role: `mais baixo` contains the bass stem `baix`, so it becomes `softer`, which
// an energy rule knows. `bumbo` is kept and gains `kick`, so phrases with `bumbo` still match
// while the drum role is found too. The curly apostrophe becomes a straight one, which `don't`
// among the negations relies on.
const std::vector<std::pair<std::string_view, std::string_view>>& replacements() {
  // Built on the first call and kept until the program ends, as are the other lists here. The
  // views point at string literals, so they stay valid as well.
  static const std::vector<std::pair<std::string_view, std::string_view>> list = {{"bass drum", "kick"}, {"bassdrum", "kick"}, {"mais baixo", "softer"}, {"mais baixa", "softer"}, {"bem baixo", "softer"}, {"más bajo", "softer"}, {"più basso", "softer"}, {"plus bas", "softer"}, {"bumbo", "bumbo kick"}, {"bombo", "bombo kick"}, {"’", "'"}};
  return list;
}

// The position of each inner list is the numeric value of its `Role`, because `read` casts the
// index. Reordering them would assign words to the wrong role, and there must be at least
// `kRoleCount` lists. Entries match anywhere in the text, so the stem `bater` covers `bateria`,
// and one request can select several roles.
const std::vector<std::vector<std::string_view>>& role_words() {
  static const std::vector<std::vector<std::string_view>> list = {
      {"drum", "bater", "batt", "schlagzeug", "ドラム", "鼓", "ударн", "kick", "snare", "hi-hat", "hihat", "chimbal", "cymbal", "prato"},
      {"bass", "baix", "bajo", "bajista", "basso", "basse", "ベース", "贝斯", "бас"},
      {"pian", "keys", "keyboard", "teclad", "tastier", "klavier", "tasten", "rhodes", "organ", "órgão", "orgao", "orgue", "órgano", "organo", "ピアノ", "钢琴", "鍵盤", "клавиш", "фортепиано", "пианино"},
      {"guitar", "guitarr", "violão", "violao", "chitarr", "gitarr", "guitare", "ギター", "吉他", "гитар"},
      {"strings", "string section", "cordas", "cuerdas", "gli archi", "archi ", "streicher", "cordes", "violin", "violino", "violín", "cello", "ストリングス", "弦乐", "струнн"}};
  return list;
}

// Matched anywhere in the text. A trailing space makes an entry end with the word: `add ` does not
// match `added`. When no role was found, a hit here changes nothing, since `add` is copied from
// the roles.
const std::vector<std::string_view>& add_words() {
  static const std::vector<std::string_view> list = {"add ", "adicion", "acrescent", "coloca", "coloque", "põe ", "poe ", "ponha", "bota ", "agrega", "añad", "anad", "aggiung", "ajout", "hinzu", "füg", "create", "cria ", "crie ", "crea ", "gera ", "gere ", "genera", "make a ", "faz um", "faça um", "faca um", "quero um", "i want a", "traz ", "bring in", "need a", "preciso de"};
  return list;
}

// Compared with the start of a word or with the part after a hyphen, so `takt` covers `takte` and
// `bar` covers `bars`. The same list serves lengths, as in `8 bars`, and positions, as in `bar 8`.
const std::vector<std::string_view>& bar_words() {
  static const std::vector<std::string_view> list = {"bar", "compass", "compás", "compas", "measure", "takt", "mesure", "battut", "такт", "小节", "小節"};
  return list;
}

// Compared as whole words, which is why entries as short as `a` and `e` can stand here. The word
// must come right after the first number, so `bars 5 and 8` also gives the span 5 to 8. The dashes
// serve ranges typed with spaces, such as `5 - 8`.
const std::vector<std::string_view>& to_words() {
  static const std::vector<std::string_view> list = {"a", "-", "e", "y", "to", "ao", "à", "al", "ate", "–", "bis", "and", "até", "fino", "до", "thru", "through"};
  return list;
}

// Prefixes looked for in the three words before a bar word, ahead of the enter and from lists.
// `into bar 9` therefore sets the fill bar to 8, and `start before bar 9` does the same although
// `start` is an enter word.
const std::vector<std::string_view>& before_words() {
  static const std::vector<std::string_view> list = {"before", "antes", "prima", "avant", "vor", "leading", "into"};
  return list;
}

// Prefixes again, tested after the before list. `enter at bar 5` sets the entry bar to 5 and
// leaves the span alone. In `starting from bar 5` this list wins over the from list, so no open
// span is made.
const std::vector<std::string_view>& enter_words() {
  static const std::vector<std::string_view> list = {"enter", "entr", "começ", "comec", "start", "empie", "inizi", "commen", "einsetz"};
  return list;
}

// The last group tried. `from bar 5` gives a span from 5 to `kOpenEnd`, while `from bar 5 to 8`
// ends at 8. A bar number with none of the three groups near it covers just that bar. Entries are
// prefixes, so a short one such as `ab` takes in longer words too.
const std::vector<std::string_view>& from_words() {
  static const std::vector<std::string_view> list = {"from", "partir", "desde", "dal", "ab", "depuis", "since"};
  return list;
}

// Matched anywhere, but without effect until a span or a role is known. `no drums` and `sem
// bateria` are spelled out because the negation list acts only on rules; both also contain a drum
// word, so they bring their own role.
const std::vector<std::string_view>& rest_words() {
  static const std::vector<std::string_view> list = {"remove", "take out", "tira ", "tire ", "retira", "quita", "quite", "saca", "togli", "rimuov", "enlève", "enleve", "supprim", "entfern", "silence", "silenc", "mute", "cala", "drop out", "stop playing", "para de tocar", "pare de tocar", "deixa de tocar", "deixe de tocar", "no drums", "sem bateria"};
  return list;
}

// Searched in the 14 characters before a rule's phrase. In `no ghost notes` that window holds `no
// `, so the ghost rule gives `no_ghosts`. The trailing space keeps `no ` from matching the start
// of `notes`.
const std::vector<std::string_view>& negation_words() {
  static const std::vector<std::string_view> list = {"no ", "not ", "sem ", "without", "sin ", "senza", "ohne", "sans ", "nada de", "nenhum", "without any", "don't"};
  return list;
}

// These words only confirm a style name already found in the text; they never choose one. They
// matter when the name has at most 10 bytes and the request has five tokens or more.
const std::vector<std::string_view>& style_words() {
  static const std::vector<std::string_view> list = {"style", "estilo", "stil", "genre", "gênero", "genero", "género", "genere", "ritmo", "rhythm", "levada", "vibe", "feel", "make it", "faz um", "faça um", "faca um", "toca um", "toque um", "play a", "play some", "quero um", "switch to", "muda para", "mude para", "troca para", "cambia", "passa a", "like a", "como um", "tipo", "groove"};
  return list;
}

// Used twice: a hit anywhere in the text permits a lone note to be read as a key, and then one of
// the three words before the note must match too. For that second test entries are trimmed, so
// `tom ` equals the word `tom`, or taken as prefixes, so `transpos` covers `transpose`.
const std::vector<std::string_view>& key_words() {
  static const std::vector<std::string_view> list = {"key", "tom ", "tom de", "tonalidade", "tonalidad", "tonalità", "tonart", "tonalité", "transpos", "transpõ", "transpon", "в ", "调"};
  return list;
}

// Compared as whole lowercased words with the word after a note, so short forms such as `min` need
// entries beside the long ones. A match sets the key without any key word, and `D Dur` is passed
// on in the case it was typed.
const std::vector<std::string_view>& mode_words() {
  static const std::vector<std::string_view> list = {"dur", "min", "maj", "moll", "minor", "major", "menor", "maior", "mayor", "mineur", "majeur", "minore", "maggiore"};
  return list;
}

// The table `read` walks from top to bottom, testing each rule on its own, so one request can
// trigger several. Order decides between opposites: `less complex` also contains `complex`, and
// only because the simpler rule stands first does the result stay at -0.25. For the same reason
// the straight rule must precede the swing rule, and the feel rules the human ones. Phrases are
// matched after lowercasing and replacement, so they must be lowercase and must fit the replaced
// text.
const std::vector<Rule>& rules() {
  // Fields in order: kind, amount, touch name, name when negated, wording for the user, phrases.
  // Touches use the names and ignore the amount; an empty negated name means a negation before the
  // phrase has no effect. Complexity, energy, human, swing and octave amounts must not be zero, as
  // zero there means unset, and octave is cut to a whole number. `read` compares some texts
  // literally, among them `fills`, `follow_kick` and `more swing`, so renaming one here needs the
  // same change there.
  static const std::vector<Rule> list = {
      {Kind::Touch, 0.0F, "fewer_kicks", "", "fewer kick drums", {"fewer kick", "less kick", "menos bumbo", "menos bombo", "meno cassa", "weniger kick", "moins de kick", "moins de grosse caisse", "simpler kick", "bumbo mais simples"}},
      {Kind::Touch, 0.0F, "ghosts", "no_ghosts", "ghost notes", {"ghost", "fantasma"}},
      {Kind::Touch, 0.0F, "ride", "hats", "on the ride", {"ride", "condução", "conducao", "piatto ride", "plato ride"}},
      {Kind::Touch, 0.0F, "half_time", "", "half time", {"half time", "half-time", "halftime", "meio tempo", "metade do tempo", "medio tiempo", "mezzo tempo", "demi-temps", "halbe zeit"}},
      {Kind::Touch, 0.0F, "fills", "no_fills", "fills", {"fill", "virada", "viradinha", "redoble", "relleno", "rullata", "roulement", "break"}},
      {Kind::Touch, 0.0F, "percussion", "no_percussion", "percussion", {"percuss", "shaker", "pandeiro", "tambourine", "pandereta", "tamburello", "ganzá", "ganza", "chocalho", "caxixi", "conga"}},
      {Kind::Touch, 0.0F, "soft_hats", "", "softer hi-hat", {"hi-hat mais suave", "softer hi-hat", "softer hat", "quieter hi-hat", "chimbal mais suave", "chimbal mais baixo", "reduce the velocity of the hi-hat", "hi-hat más suave", "charleston plus doux"}},
      {Kind::Touch, 0.0F, "loud_hats", "", "louder hi-hat", {"louder hi-hat", "chimbal mais forte", "more hi-hat", "hi-hat más fuerte", "hi-hat più forte"}},
      {Kind::Feel, 0.6F, "", "", "behind the beat", {"behind the beat", "behind", "laid back", "laid-back", "atrás", "atras do", "relaxad", "detrás", "dietro", "hinter", "derrière", "derriere", "lazy", "preguiç", "preguic", "arrastad"}},
      {Kind::Feel, -0.5F, "", "", "ahead of the beat", {"ahead", "on top of the beat", "à frente", "a frente", "adiantad", "empurrand", "pushing", "delante", "avanti", "davanti", "vorne", "devant", "en avant"}},
      {Kind::Touch, 0.0F, "follow_kick", "no_follow", "locked to the kick drum", {"follow the kick", "with the kick", "com o bumbo", "no bumbo", "seguir o bumbo", "siga o bumbo", "sigue el bombo", "segui la cassa", "grosse caisse", "der bassdrum", "follow the drums", "with the drums", "com a bateria", "na bateria", "junto com a bateria", "tighter with the drums", "colado"}},
      {Kind::Human, -0.3F, "", "", "tighter, on the grid", {"tight", "precise", "precisão", "precisao", "mais preciso", "quantiz", "exat", "exact", "robot", "on the grid", "no grid", "firme"}},
      {Kind::Human, 0.25F, "", "", "more human", {"human", "humano", "humain", "menschlich", "natural", "orgânic", "organic", "orgánic", "organico", "solto", "loose", "suelto", "sciolto", "locker"}},
      {Kind::Straight, 50.0F, "", "", "straight, no swing", {"straight", "reto", "sem swing", "sin swing", "senza swing", "ohne swing", "sans swing", "quadrad", "no swing"}},
      {Kind::MoreSwing, 6.0F, "", "", "more swing", {"swing", "suingue", "shuffle", "balanço", "balanco", "ginga", "swingy"}},
      {Kind::Touch, 0.0F, "open", "close", "open voicings", {"open voic", "voicings abertos", "voicing aberto", "acordes abertos", "abert", "abiert", "apert", "offen", "ouvert", "wider", "wide", "amplo", "largos"}},
      {Kind::Touch, 0.0F, "close", "", "close voicings", {"close voic", "fechad", "cerrad", "chius", "eng gesetzt", "serré"}},
      {Kind::Touch, 0.0F, "jazzy", "", "richer, jazzier chords", {"jazzy", "jazz chord", "acordes de jazz", "rich chord", "richer", "acordes ricos", "mais ricos", "tensões", "tensoes", "tension", "colorid", "sofisticad", "sophisticat", "extens", "nonas", "9ths", "ninths", "dissonan"}},
      {Kind::Touch, 0.0F, "simple", "", "simple triads", {"triad", "tríade", "triade", "simple chord", "acordes simples", "basic chord", "acordes básicos", "plain chord", "acordes sencillos", "accordi semplici"}},
      {Kind::Touch, 0.0F, "staccato", "", "shorter notes", {"staccato", "short notes", "shorter", "notas curtas", "mais curt", "curtinh", "notas cortas", "note corte", "kurze noten", "notes courtes", "seco", "dry", "picad", "stabs"}},
      {Kind::Touch, 0.0F, "legato", "", "longer notes", {"legato", "long note", "notas longas", "notas largas", "note lunghe", "lange noten", "notes longues", "sustain", "sustent", "ligad", "flowing"}},
      {Kind::Touch, 0.0F, "walking", "", "walking bass", {"walking", "walk", "caminhand", "caminando"}},
      {Kind::Touch, 0.0F, "arpeggio", "", "arpeggios", {"arpe", "arpp", "broken chord", "acorde quebrado", "acordes quebrados", "dedilhad", "arpég", "arpeg"}},
      {Kind::Touch, 0.0F, "pad", "", "sustained pads", {"pad", "sustained chord", "acordes sustentados", "atmosf", "ambient", "colchão", "colchao", "tapis"}},
      {Kind::Touch, 0.0F, "power", "", "power chords", {"power chord", "power-chord", "acorde de força", "powerchord"}},
      {Kind::Touch, 0.0F, "muted", "", "palm muted", {"palm mute", "palm-mute", "abafad", "muted guitar", "guitarra abafada", "silenciad", "stoppat"}},
      {Kind::Touch, 0.0F, "strum", "", "strummed", {"strum", "rasguead", "rasgueo", "batida de violão", "batida no violão", "schrammel", "plettrat"}},
      {Kind::Touch, 0.0F, "pizzicato", "", "pizzicato", {"pizz"}},
      {Kind::Touch, 0.0F, "pulse", "", "pulsing eighths", {"ostinato", "pulsando", "pulsing", "pulsante", "pulsierend", "pulsé"}},
      {Kind::Touch, 0.0F, "block", "", "block chords", {"block chord", "acordes em bloco", "comping", "acordes en bloque"}},
      {Kind::Touch, 0.0F, "sparse", "", "more space", {"more space", "mais espaço", "mais espaco", "espaço", "espaco", "respira", "breath", "room for", "menos notas", "fewer notes", "sparse", "minimal", "más espacio", "più spazio", "plus d'espace", "mehr raum", "leave space", "deixa espaço"}},
      {Kind::Complexity, -0.25F, "", "", "simpler", {"simpl", "less busy", "menos ocupad", "less complex", "menos complex", "more basic", "mais básic", "basic", "básic", "sencill", "semplic", "einfach", "sobri", "reduce the complexity", "reduz", "reduza", "diminu", "calm"}},
      {Kind::Complexity, 0.25F, "", "", "busier", {"busier", "more complex", "mais complex", "complex", "complej", "compless", "komplex", "elaborad", "more notes", "mais notas", "virtuos", "ocupad", "busy", "more movement", "mais movimento", "más movimiento", "più movimento", "mehr bewegung", "plus de mouvement", "more active", "mais ativ", "intricat"}},
      {Kind::Energy, 0.2F, "", "", "more energy", {"more energy", "mais energia", "más energía", "più energia", "mehr energie", "plus d'énergie", "energ", "louder", "stronger", "mais forte", "más fuerte", "più forte", "lauter", "plus fort", "intens", "bigger", "agressiv", "aggress", "heavy", "pesad", "power", "potent", "explos", "driving", "pegada", "punch"}},
      {Kind::Energy, -0.2F, "", "", "softer", {"softer", "quieter", "soft", "suave", "mais leve", "leve", "gentle", "delicad", "intimate", "íntim", "intim", "quiet", "baixinho", "sanft", "leise", "doux", "douce", "doucement", "pianissimo", "more relaxed"}},
      {Kind::Octave, 1.0F, "", "", "an octave up", {"octave up", "oitava acima", "octava arriba", "ottava sopra", "oktave höher", "octave au-dessus", "higher", "mais agud", "agudo", "más agudo", "più acuto", "höher"}},
      {Kind::Octave, -1.0F, "", "", "an octave down", {"octave down", "oitava abaixo", "octava abajo", "ottava sotto", "oktave tiefer", "octave en dessous", "lower", "mais grave", "grave", "más grave", "più grave", "tiefer"}},
      {Kind::NewTake, 0.0F, "", "", "a new take", {"variation", "variaç", "variac", "variazion", "another", "outra", "otra", "altra", "autre", "andere", "new take", "novo take", "new version", "nova versão", "different", "diferent", "diverso", "anders", "différent", "again", "de novo", "otra vez", "di nuovo", "encore", "noch einmal", "regenerat", "refaz", "refaça", "rehaz", "rifai", "refais"}}};
  return list;
}

}  // namespace davud_band::intent::intent_words

