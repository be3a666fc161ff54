#pragma once
// Atomic values of the XPath evaluator (internal to src/check/xpath): casts, string forms,
// arithmetic and comparison with the rules of XPath 2.0.

#include "check/xpath/ast.h"

namespace fakturon::check::xpath {

std::string_view TrimSpace(std::string_view s);
// xs:double lexical form (after trimming whitespace); false when it is not one.
bool ParseDouble(std::string_view s, double& out);
std::string AtomicToString(const Item& it);
BigDecimal ToBig(const Item& it);
double ToDouble(const Item& it);
Item MakeInteger(const BigDecimal& v);
// cast as: throws FORG0001 / FOCA0002 / XPTY0004 as the cast fails
Item CastAtomic(const Item& a, CastType target);
bool InstanceOf(const Item& a, CastType target);
// an operand of arithmetic: xs:untypedAtomic becomes xs:double
Item NumericOperand(const Item& a);

enum class ArithOp { Add, Sub, Mul, Div, IDiv, Mod };
Item Arithmetic(ArithOp op, const Item& a, const Item& b);
// Comparison of two atomic values: general (=, <, … with xs:untypedAtomic cast to the other
// operand's type) or value comparison (eq, lt, … with xs:untypedAtomic as xs:string).
bool CompareAtomic(const Item& a, const Item& b, Cmp c, bool general);
bool ValuesEqualForDistinct(const Item& a, const Item& b);
const char* TypeNameOf(Type t);

} // namespace fakturon::check::xpath
