// Placeholder so an area library without sources yet still builds.
namespace lumivane { [[maybe_unused]] static const int kEmptyArea = 0; }
