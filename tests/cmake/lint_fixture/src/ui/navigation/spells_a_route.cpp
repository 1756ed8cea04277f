// A navigation source that spells a route name instead of taking it from
// the route table: the lint refuses it.

// Comments may still say "/search".
const char* const kRoute = "/search";
