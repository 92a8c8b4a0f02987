#pragma once

namespace vesk2 {

// What a bootstrap replicate draws with replacement: the sites, or the loci
// and then the sites of each. Drawing loci needs the site matrix to keep each
// locus's columns apart, so the alignment is read for the draw.
enum class BootstrapDraw { kSites, kLoci };

}  // namespace vesk2
