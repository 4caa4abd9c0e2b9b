/*
 * Holds one bit per figure in a bitset of kFigureCount bits, found through IndexOf; a default-made
 * set has nothing ticked.
 */
#pragma once

#include <bitset>

#include "protocol/figure_kinds.h"

// Which figures are ticked for a run.
class FigureSet final {
  public:
    constexpr FigureSet() = default;

    bool Has(Figure figure) const { return m_bits.test(IndexOf(figure)); }
    void Set(Figure figure, bool on = true) { m_bits.set(IndexOf(figure), on); }
    bool Any() const { return m_bits.any(); }
    bool operator==(const FigureSet&) const = default;

  private:
    std::bitset<kFigureCount> m_bits;
};
