// Name, place and text tables of the generator.
#include "tools/gen/gen_names.h"

#include <iterator>

namespace stirpex::gen {

namespace {

// Plain ASCII names stand beside names with letters of two bytes in UTF-8, so lengths in bytes and
// in characters differ: "Jürgen" has 7 bytes and 6 characters. An index stands for a position, so
// inserting or reordering names changes what a given index returns.
const char* const kMale[] = {
    "John", "William", "James", "George", "Charles", "Thomas", "Henry", "Joseph", "Robert",
    "Edward", "Samuel", "Pierre", "Jean", "François", "Louis", "Jacques", "Johann", "Friedrich",
    "Karl", "Heinrich", "Jürgen", "Björn", "Søren", "Lars", "Anders", "Giovanni", "Giuseppe",
    "José", "Antonio", "Miguel", "Jan", "Piotr", "Łukasz", "Jiří", "Isaac", "Jacob", "Abraham",
    "Patrick", "Seán", "Mikołaj"};
// As long as kMale at present, 40 names each, but nothing enforces it.
const char* const kFemale[] = {
    "Mary", "Anna", "Elizabeth", "Sarah", "Margaret", "Catherine", "Helen", "Sophie", "Agnes",
    "Emma", "Alice", "Marie", "Jeanne", "Françoise", "Hélène", "Zoë", "Renée", "Margarethe",
    "Käthe", "Anneliese", "Ingrid", "Åsa", "Sigríður", "Kirsten", "Maria", "Giulia", "Lucía",
    "Inês", "Małgorzata", "Zofia", "Bożena", "Eleanor", "Rebecca", "Hannah", "Bridget",
    "Siobhán", "Ágnes", "Erzsébet", "Chloé", "Dorothea"};
// An entry is one whole surname even when it holds blanks or an apostrophe, as "van der Berg", "Ó
// Súilleabháin" and "O'Brien" do; splitting at blanks would break these.
const char* const kSurnames[] = {
    "Smith", "Johnson", "Brown", "Taylor", "Wilson", "Ward", "Brooks", "Walker", "Hughes",
    "Clarke", "Müller", "Schäfer", "Schröder", "Weiß", "Fischer", "Weber", "Becker", "Hoffmann",
    "Karlsson", "Öberg", "Ångström", "Nilsson", "Jørgensen", "Sæther", "Dubois", "Lefèvre",
    "Moreau", "Girard", "Bérenger", "Rossi", "Ferrari", "Esposito", "García", "Núñez",
    "Gonçalves", "Fernández", "Nowak", "Wiśniewski", "Łukasiewicz", "Dvořák", "Novák", "Kovács",
    "Szabó", "O'Brien", "Murphy", "Ó Súilleabháin", "MacDonald", "Jansen", "de Vries",
    "van der Berg", "Andersen", "Petrović", "Horváth", "Papadopoulos", "Cohen", "Levi",
    "Stone", "Fletcher", "Thatcher", "Miller"};
// Parts run from the town outwards to the country, separated by a comma and a blank. Most places
// have three parts, but Richmond and Philadelphia have four, so the country is the last part and
// not always the third.
const char* const kPlaces[] = {
    "Exeter, Devon, England", "Leeds, Yorkshire, England", "Bristol, Gloucestershire, England",
    "Edinburgh, Midlothian, Scotland", "Cork, County Cork, Ireland",
    "Richmond, Henrico, Virginia, USA", "Baltimore, Maryland, USA",
    "Philadelphia, Philadelphia, Pennsylvania, USA", "Charleston, South Carolina, USA",
    "Toronto, Ontario, Canada", "Québec, Québec, Canada", "Hamburg, Hamburg, Germany",
    "München, Bayern, Deutschland", "Köln, Nordrhein-Westfalen, Deutschland",
    "Bremen, Bremen, Germany", "Uppsala, Uppsala län, Sweden", "Malmö, Skåne län, Sweden",
    "Århus, Midtjylland, Danmark", "Tromsø, Troms, Norge", "Lyon, Rhône, France",
    "Besançon, Doubs, France", "Saint-Étienne, Loire, France", "Bergamo, Lombardia, Italia",
    "Napoli, Campania, Italia", "Sevilla, Andalucía, España", "Coimbra, Coimbra, Portugal",
    "Kraków, Małopolskie, Polska", "Łódź, Łódzkie, Polska", "Brno, Jihomoravský kraj, Česko",
    "Pécs, Baranya, Magyarország", "Amsterdam, Noord-Holland, Nederland",
    "Reykjavík, Höfuðborgarsvæðið, Ísland"};
// Some entries are pieces of a longer sentence: index 1 ends with a comma and index 2 carries it
// on, as 8 does for 7. Keep such neighbours together and in order, or text made from successive
// entries stops making sense.
const char* const kSentences[] = {
    "Letters kept by a granddaughter mention the farm by the river.",
    "The family emigrated after the harvest failed two years in a row,",
    "settling first with cousins who had gone ahead of them.",
    "Baptised in the parish church; the godparents were neighbours.",
    "Named in the will of an uncle, who left a share of the mill.",
    "Served as a churchwarden for many years.",
    "A census taker recorded the household with three lodgers.",
    "The spelling of the surname changes from one register to the next;",
    "the clerk wrote what he heard.",
    "Worked as a weaver, later as a shopkeeper in the market square.",
    "A photograph survives, taken at the wedding of a younger sister.",
    "Buried beside the parents in the old churchyard.",
    "The date is given differently in the civil and the church record.",
    "Family tradition holds that he fought at sea; no record confirms it."};
const char* const kSourceKinds[] = {"Parish register", "Civil registration", "Census",
                                    "Family Bible", "Passenger list", "Probate records",
                                    "Land records", "Newspaper notices"};

}  // namespace

// Any sex but 'F' counts the male table, so an unknown one gets male names too. The count comes
// from the table itself and follows it when names are added.
uint32_t genGivenNames(char sex) { return sex == 'F' ? std::size(kFemale) : std::size(kMale); }
// i must be below genGivenNames for the same sex; it is not checked here, and a larger one reads
// past the table. The pointer is to a string literal, which lives as long as the program and must
// not be freed.
const char* genGivenName(char sex, uint32_t i) { return sex == 'F' ? kFemale[i] : kMale[i]; }
// Valid indexes run from 0 to one less than this.
uint32_t genSurnames() { return std::size(kSurnames); }
const char* genSurname(uint32_t i) { return kSurnames[i]; }
uint32_t genPlaces() { return std::size(kPlaces); }
const char* genPlace(uint32_t i) { return kPlaces[i]; }
uint32_t genSentences() { return std::size(kSentences); }
// Returns the one entry alone, so a caller wanting the whole of a divided sentence has to ask for
// the next index as well.
const char* genSentence(uint32_t i) { return kSentences[i]; }
uint32_t genSourceKinds() { return std::size(kSourceKinds); }
// With the eight kinds above, i runs from 0 to 7.
const char* genSourceKind(uint32_t i) { return kSourceKinds[i]; }

}  // namespace stirpex::gen
