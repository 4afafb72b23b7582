includes = { "cycle_b.fxh" }
MainCode Shared
{
	Code [[ from c ]]
}
Code [[ c ]]
