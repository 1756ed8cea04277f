// Keeps this layer's library non-empty until its first real source lands.
namespace mivor {
int rows_placeholder_anchor() { return 0; }
}  // namespace mivor
