#pragma once

#include <cstddef>
#include <cstdint>

namespace vesk2 {

// The largest side of a form the kernel takes: a DNA flattening's 16 pairs.
constexpr std::size_t kFormSide = 16;

using FormCells = double[kFormSide][kFormSide];

// A normalised form with its zero rows and columns left out, held as `lines`
// rows of `length` cells, lines <= length: the form or its transpose, which
// have the same singular values.
struct SmallForm {
  std::size_t lines = 0;
  std::size_t length = 0;
  // The larger dimension of the form as the exact path holds it, zero rows
  // included: what its rank tolerance is scaled by.
  std::size_t tolerance_side = 0;
  alignas(16) FormCells cell = {};  // zero past each line's length
};

// The form's tail, and whether the kernel's error bound keeps it within
// float rounding of the exact path's.
struct KernelTail {
  float tail = 0.0f;
  bool certain = true;
};

// The eigenvalues of the symmetric n x n matrix in the top left of `matrix`
// (n <= kFormSide), in descending order, by Householder tridiagonalisation
// and implicit QL; `matrix` is overwritten. False if QL did not converge.
bool symmetric_eigenvalues(FormCells& matrix, std::size_t n, double* values);

// The sum of the squared singular values of the form from index `start` on,
// those within rounding of zero left out, summed largest first in float as
// the exact path sums them: through the eigenvalues of the form's Gram matrix.
KernelTail small_form_tail(const SmallForm& form, std::uint32_t start);

}  // namespace vesk2
